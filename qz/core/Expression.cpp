// The expression compiler: a recursive-descent parser that writes a postfix program into the thread's
// scratch arena, and a stack machine that runs it. Binary chains are loops and every recursion (signs,
// powers, parentheses, calls) counts against kMaxExpressionDepth, so no text can exhaust the C stack.
#include "qz/core/Expression.h"

#include "jx/Arena.h"
#include "qz/core/Trig.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qz {

// Named, not anonymous: the program record refers to these types, and the sources compile in unity batches.
namespace expression_detail {

// Halves round away from zero. Written out because the Windows C library's round() gives 1 for the
// largest double below one half; x - trunc(x) is exact, so this is right for every finite x.
static double roundHalfAwayFromZero(double x) {
    double r = std::trunc(x);
    // The sign comes from x because r may be a zero: -0.5 truncates to zero and must become -1.
    // For an infinite x the difference is NaN, the test fails and the infinity is returned as it
    // is.
    if (std::fabs(x - r) >= 0.5) r += std::copysign(1.0, x);
    return r;
}

// Push adds a value to the stack, the one-operand operations replace the top, and the two-operand
// ones replace the top two values with one. Power comes from the ^ operator and Pow from the
// function name; both run the same code.
enum class ExprOp : uint8_t {
    Push,
    Negate,
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Sqrt,
    Abs,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Exp,
    Log,
    Log10,
    Floor,
    Ceil,
    Round,
    Min,
    Max,
    Pow,
};

// `value` matters for Push; other operations carry 0 there and take their operands from the stack.
struct ExprInstruction {
    ExprOp op;
    double value;
};

struct ExprName {
    std::string_view name;
    ExprOp op;
    int32_t arity; // 0 for constants
    double value;
};

// Names match whole and case-sensitively. A new function needs an entry here, an ExprOp and a case
// in runExpression; parseName reads no more than two arguments, so a larger arity needs a change
// there as well.
constexpr ExprName kExprNames[] = {
    {"pi", ExprOp::Push, 0, 3.14159265358979323846},
    {"e", ExprOp::Push, 0, 2.71828182845904523536},
    {"sqrt", ExprOp::Sqrt, 1, 0},
    {"abs", ExprOp::Abs, 1, 0},
    {"sin", ExprOp::Sin, 1, 0},
    {"cos", ExprOp::Cos, 1, 0},
    {"tan", ExprOp::Tan, 1, 0},
    {"asin", ExprOp::Asin, 1, 0},
    {"acos", ExprOp::Acos, 1, 0},
    {"atan", ExprOp::Atan, 1, 0},
    {"exp", ExprOp::Exp, 1, 0},
    {"log", ExprOp::Log, 1, 0},
    {"log10", ExprOp::Log10, 1, 0},
    {"floor", ExprOp::Floor, 1, 0},
    {"ceil", ExprOp::Ceil, 1, 0},
    {"round", ExprOp::Round, 1, 0},
    {"min", ExprOp::Min, 2, 0},
    {"max", ExprOp::Max, 2, 0},
    {"pow", ExprOp::Pow, 2, 0},
};

// Bad stands for a character that starts no token. No grammar rule accepts it, so the parse fails
// at its position.
enum class ExprToken : uint8_t {
    End,
    Number,
    Name,
    Plus,
    Minus,
    Star,
    Slash,
    Caret,
    Open,
    Close,
    Comma,
    Bad
};

bool isExprDigit(char c) {
    return c >= '0' && c <= '9';
}
// Digits are not accepted as a first character but may follow one, which lets log10 be a single
// name.
bool isExprNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Holds one token of lookahead: `kind`, `start` and `pos` describe the current token, and each
// parse method leaves the first token it did not use. Operands are emitted before their operator,
// giving postfix order without a tree. The first error is kept and makes later parse steps fall
// through, so callers need few checks. An instance serves one text, since nothing resets its
// counters.
class ExprParser {
public:
    ExprParser(std::string_view text, ExprInstruction* code) : text(text), code(code) {}

    bool run() {
        next();
        parseSum();
        // A complete sum must reach the end of the text: "2 3" fails at position 3, where the
        // second number starts. An empty text fails at position 1.
        if (!failed() && kind != ExprToken::End) fail();
        return !failed();
    }
    int32_t errorPosition() const { return error; }
    int32_t count() const { return emitted; }
    int32_t maxStack() const { return deepestStack; }

private:
    bool failed() const { return error != 0; }
    // The current token is the wrong one (at the end: one is missing).
    void fail() {
        // Later failures are consequences of the first, so its position is kept. Positions count
        // from 1 to leave 0 for success: "2+" reports 3, one past its end.
        if (failed()) return;
        error = kind == ExprToken::End ? int32_t(text.size()) + 1 : int32_t(start) + 1;
    }

    void next() {
        // Spaces and tabs are the only blanks; a line break becomes a Bad token.
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        start = pos;
        if (pos == text.size()) {
            kind = ExprToken::End;
            return;
        }
        const char c = text[pos];
        // A point starts a number only with a digit behind it, so ".5" is a number and a lone "."
        // is Bad.
        if (isExprDigit(c) || (c == '.' && pos + 1 < text.size() && isExprDigit(text[pos + 1]))) {
            lexNumber();
            return;
        }
        if (isExprNameStart(c)) {
            // Takes digits too, so "pi2" is one unknown name and not pi followed by 2.
            while (pos < text.size() && (isExprNameStart(text[pos]) || isExprDigit(text[pos])))
                ++pos;
            kind = ExprToken::Name;
            return;
        }
        ++pos;
        switch (c) {
        case '+':
            kind = ExprToken::Plus;
            break;
        case '-':
            kind = ExprToken::Minus;
            break;
        case '*':
            kind = ExprToken::Star;
            break;
        case '/':
            kind = ExprToken::Slash;
            break;
        case '^':
            kind = ExprToken::Caret;
            break;
        case '(':
            kind = ExprToken::Open;
            break;
        case ')':
            kind = ExprToken::Close;
            break;
        case ',':
            kind = ExprToken::Comma;
            break;
        default:
            kind = ExprToken::Bad;
            break;
        }
    }

    // Digits with an optional fraction, or a fraction alone; an exponent only when digits follow it, so
    // "2e" is the number 2 and the name e.
    void lexNumber() {
        auto digits = [&] {
            while (pos < text.size() && isExprDigit(text[pos]))
                ++pos;
        };
        digits();
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            digits();
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            // Looks ahead with a separate index; `pos` moves only once a digit is found, so an e
            // without digits stays in the text for the next token.
            size_t p = pos + 1;
            if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
            if (p < text.size() && isExprDigit(text[p])) {
                pos = p;
                digits();
            }
        }
        kind = ExprToken::Number;
        const char* first = text.data() + start;
        // from_chars leaves `number` untouched when the value is out of range, so the line below
        // must set it or the previous number would be reused.
        const auto result = std::from_chars(first, text.data() + pos, number, std::chars_format::general);
        // Out of range: overflow reads as infinity, underflow as zero (the text itself is well formed).
        if (result.ec == std::errc::result_out_of_range) number = hasLargeExponent(first) ? HUGE_VAL : 0.0;
    }

    // Whether an out-of-range number text overflowed rather than underflowed: its decimal exponent.
    bool hasLargeExponent(const char* first) const {
        const std::string_view number(first, pos - start);
        int64_t exponent = 0;
        size_t i = 0;
        bool seenNonZero = false;
        int64_t leading = 0; // digits before the point, not counting leading zeros
        int64_t zerosAfterPoint = 0;
        bool afterPoint = false;
        for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
            const char c = number[i];
            if (c == '.') {
                afterPoint = true;
                continue;
            }
            if (c != '0') seenNonZero = true;
            if (!afterPoint && seenNonZero) ++leading;
            if (afterPoint && !seenNonZero) ++zerosAfterPoint;
        }
        if (i < number.size()) {
            bool negative = false;
            ++i;
            // lexNumber accepted this exponent only with a digit after the optional sign, so
            // reading here stays inside the text.
            if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
            for (; i < number.size(); ++i) {
                // Stops accumulating once the exponent reaches a million, so a long run of digits
                // cannot overflow the integer.
                if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
            }
            if (negative) exponent = -exponent;
        }
        // Approximates the power of ten just above the value, and its sign decides: "1e400" has
        // one leading digit and gives 401, an overflow; "0.001e-400" has two zeros after the point
        // and gives -402, an underflow.
        const int64_t magnitude = leading > 0 ? leading + exponent : exponent - zerosAfterPoint;
        return magnitude > 0;
    }

    // Does not check the buffer's size; compileExpression reserves enough for one instruction per
    // token, so a new rule must not emit more than that. `stackChange` replays the effect on the
    // value stack, which tells the evaluator how much room it needs before it runs.
    void emit(ExprOp op, double value, int32_t stackChange) {
        code[emitted++] = {op, value};
        stack += stackChange;
        if (stack > deepestStack) deepestStack = stack;
    }

    // The loop makes equal-ranking operators group from the left: "8-3-2" emits 8 3 - 2 - and
    // gives 3.
    void parseSum() {
        parseProduct();
        while (!failed() && (kind == ExprToken::Plus || kind == ExprToken::Minus)) {
            // Saved before next() replaces `kind` with the following token.
            const ExprOp op = kind == ExprToken::Plus ? ExprOp::Add : ExprOp::Subtract;
            next();
            parseProduct();
            emit(op, 0, -1);
        }
    }

    // Binds tighter than a sum because parseSum takes whole products as operands: "2+3*4" emits 2
    // 3 4 * +.
    void parseProduct() {
        parseUnary();
        while (!failed() && (kind == ExprToken::Star || kind == ExprToken::Slash)) {
            const ExprOp op = kind == ExprToken::Star ? ExprOp::Multiply : ExprOp::Divide;
            next();
            parseUnary();
            emit(op, 0, -1);
        }
    }

    // A sign applies to the whole power behind it, so "-2^2" is -4. The exponent is parsed by this
    // same method, which groups powers from the right, "2^3^2" being 2^9 = 512, and allows a
    // signed exponent such as "2^-1".
    void parseUnary() {
        if (failed()) return;
        // Parentheses and call arguments come back through here by way of parseSum, so this one
        // test bounds their nesting too. It returns before the increment, which keeps `depth`
        // balanced.
        if (depth > kMaxExpressionDepth) {
            fail();
            return;
        }
        ++depth;
        if (kind == ExprToken::Plus || kind == ExprToken::Minus) {
            const bool negate = kind == ExprToken::Minus;
            next();
            parseUnary();
            if (negate) emit(ExprOp::Negate, 0, 0);
        } else {
            parsePrimary();
            if (!failed() && kind == ExprToken::Caret) {
                next();
                parseUnary();
                emit(ExprOp::Power, 0, -1);
            }
        }
        --depth;
    }

    // Does nothing after an error, so callers can chain it with parse calls without testing each
    // step.
    void expect(ExprToken wanted) {
        if (failed()) return;
        if (kind != wanted) {
            fail();
            return;
        }
        next();
    }

    void parsePrimary() {
        switch (kind) {
        case ExprToken::Number:
            // Emitted before next(), which may overwrite `number` with the following one.
            emit(ExprOp::Push, number, 1);
            next();
            return;
        case ExprToken::Open:
            // Parentheses add no instruction; the order of the emitted code already carries the
            // grouping.
            next();
            parseSum();
            expect(ExprToken::Close);
            return;
        case ExprToken::Name:
            parseName();
            return;
        default:
            fail();
            return;
        }
    }

    void parseName() {
        // Taken before next() moves `start` and `pos` to the following token.
        const std::string_view name = text.substr(start, pos - start);
        const ExprName* found = nullptr;
        for (const ExprName& entry : kExprNames) {
            if (entry.name == name) found = &entry;
        }
        if (!found) {
            fail();
            return;
        }
        next();
        // Constants take no parentheses, so "pi()" fails at the opening one.
        if (found->arity == 0) {
            emit(ExprOp::Push, found->value, 1);
            return;
        }
        expect(ExprToken::Open);
        parseSum();
        if (found->arity == 2) {
            expect(ExprToken::Comma);
            parseSum();
        }
        expect(ExprToken::Close);
        // The arguments' code is already written, so "min(2,3)" becomes Push 2, Push 3, Min. The
        // change of 1 - arity is 0 for one argument and -1 for two.
        if (!failed()) emit(found->op, 0, 1 - found->arity);
    }

    std::string_view text;
    ExprInstruction* code;
    // `pos` is just past the current token and `start` is at its first character.
    size_t pos = 0;
    size_t start = 0;
    ExprToken kind = ExprToken::End;
    // Meaningful while `kind` is Number; other tokens leave the old value in place.
    double number = 0;
    int32_t emitted = 0;
    // The value count the program would have at this point, not the parser's own nesting, which is
    // `depth`.
    int32_t stack = 0;
    int32_t deepestStack = 0;
    int32_t depth = 0;
    int32_t error = 0;
};

// Tests for NaN explicitly because a comparison with NaN is false and would let the result depend
// on the argument order.
double exprMin(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return b < a ? b : a;
}
double exprMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return b > a ? b : a;
}

// Has no underflow checks: it relies on code from a successful parse, where operands precede their
// operation, and on a stack of at least maxStack values.
double runExpression(const ExprInstruction* code, int32_t count, double* stack) {
    int32_t top = -1;
    for (int32_t i = 0; i < count; ++i) {
        const ExprInstruction& in = code[i];
        // `a` is the value below the top and `x` the top, bound before the instruction runs. The
        // index is held at 0 while the stack has fewer values, which matters for Push, where
        // neither is used.
        double& a = stack[top > 0 ? top - 1 : 0];
        double& x = stack[top >= 0 ? top : 0];
        switch (in.op) {
        case ExprOp::Push:
            stack[++top] = in.value;
            break;
        case ExprOp::Negate:
            x = -x;
            break;
        case ExprOp::Add:
            // The result goes into the lower slot before the top drops: with 2, 3, 4 on the stack,
            // Multiply leaves 2, 12 and a following Add leaves 14.
            a = a + x, --top;
            break;
        case ExprOp::Subtract:
            a = a - x, --top;
            break;
        case ExprOp::Multiply:
            a = a * x, --top;
            break;
        case ExprOp::Divide:
            a = a / x, --top;
            break;
        case ExprOp::Power:
        case ExprOp::Pow:
            a = std::pow(a, x), --top;
            break;
        case ExprOp::Min:
            a = exprMin(a, x), --top;
            break;
        case ExprOp::Max:
            a = exprMax(a, x), --top;
            break;
        case ExprOp::Sqrt:
            x = std::sqrt(x);
            break;
        case ExprOp::Abs:
            x = std::fabs(x);
            break;
        case ExprOp::Sin:
            x = trigSin(x);
            break;
        case ExprOp::Cos:
            x = trigCos(x);
            break;
        case ExprOp::Tan:
            x = trigTan(x);
            break;
        case ExprOp::Asin:
            x = std::asin(x);
            break;
        case ExprOp::Acos:
            x = std::acos(x);
            break;
        case ExprOp::Atan:
            x = std::atan(x);
            break;
        case ExprOp::Exp:
            x = std::exp(x);
            break;
        case ExprOp::Log:
            x = std::log(x);
            break;
        case ExprOp::Log10:
            x = std::log10(x);
            break;
        case ExprOp::Floor:
            x = std::floor(x);
            break;
        case ExprOp::Ceil:
            x = std::ceil(x);
            break;
        case ExprOp::Round:
            x = roundHalfAwayFromZero(x);
            break;
        }
    }
    // A successful parse leaves exactly one value, at the bottom.
    return stack[0];
}

} // namespace expression_detail

using namespace expression_detail;

// Sits at the head of one arena block with its instructions right behind it; `code` points into
// that block, so freeing the block releases both.
struct CompiledExpression {
    const ExprInstruction* code;
    int32_t count;
    int32_t maxStack;
};

// On failure the block is returned to the arena and `errorPosition` gets the 1-based position. On
// success the program keeps numbers and operations but no view of the text, so the text need not
// outlive it.
const CompiledExpression* compileExpression(std::string_view text, int32_t& errorPosition) {
    jx::Arena* arena = jx::Arena::current();
    // Every token writes at most one instruction, and every token takes at least one byte.
    const uint64_t capacity = text.size() + 1;
    void* block = arena->alloc(sizeof(CompiledExpression) + capacity * sizeof(ExprInstruction),
                               alignof(ExprInstruction));
    auto* code = reinterpret_cast<ExprInstruction*>(static_cast<char*>(block) + sizeof(CompiledExpression));
    ExprParser parser(text, code);
    if (!parser.run()) {
        arena->free(block);
        errorPosition = parser.errorPosition();
        return nullptr;
    }
    errorPosition = 0;
    return new (block) CompiledExpression{code, parser.count(), parser.maxStack()};
}

double evaluateExpression(const CompiledExpression* expression) {
    // Lets a caller pass on the null of a failed compile without testing it.
    if (!expression) return std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t kLocalStack = 64;
    // Programs needing at most 64 values run on the C stack without allocating. Long chains stay
    // shallow because each step folds into one value; nesting to the right, as in "1+(1+(1+...",
    // keeps a value waiting per level.
    if (expression->maxStack <= kLocalStack) {
        double stack[kLocalStack];
        return runExpression(expression->code, expression->count, stack);
    }
    jx::Arena* arena = jx::Arena::current();
    auto* stack = static_cast<double*>(arena->alloc(uint64_t(expression->maxStack) * sizeof(double)));
    const double result = runExpression(expression->code, expression->count, stack);
    arena->free(stack);
    return result;
}

void freeExpression(const CompiledExpression* expression) {
    // Goes to the arena that is current now, which must be the one current at compile time.
    if (expression) jx::Arena::current()->free(const_cast<CompiledExpression*>(expression));
}

// Compiles, runs and frees in one call. Tell errors by `errorPosition`, not by the result:
// "sqrt(-1)" is valid text and gives NaN with position 0.
double interpretExpression(std::string_view text, int32_t& errorPosition) {
    const CompiledExpression* expression = compileExpression(text, errorPosition);
    if (!expression) return std::numeric_limits<double>::quiet_NaN();
    const double result = evaluateExpression(expression);
    freeExpression(expression);
    return result;
}

} // namespace qz
