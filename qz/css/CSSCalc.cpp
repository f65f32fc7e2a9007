// CSSParser's calc() family: calc(), min(), max() and clamp() parsed into a postfix program that the
// store keeps and evaluateCalc runs against a style context.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"

#include "jx/Hash.h"

#include <bit>

namespace qz::css {

namespace {

bool isCalcFamilyName(std::string_view name) {
    return equalsIgnoreCase(name, "calc") || equalsIgnoreCase(name, "min") || equalsIgnoreCase(name, "max") ||
           equalsIgnoreCase(name, "clamp");
}

// The payload's meaning follows operandKind: float bits for OperandFloat and OperandPercentage, a
// signed integer for OperandInteger, a name hash for OperandReference. A fallback of 0 means that
// the operand has none.
CalcOp pushOp(uint8_t operandKind, uint8_t unit, uint32_t payload, uint16_t fallback = 0) {
    CalcOp op;
    op.opcode = CalcPush;
    op.operandKind = operandKind;
    op.unit = unit;
    op.payload = payload;
    op.fallback = fallback;
    return op;
}

// Operators carry no operand: they work on what the ops before them produced. Only min, max and
// clamp set argumentCount; the binary operators leave it at 0.
CalcOp operatorOp(uint8_t opcode, uint8_t argumentCount = 0) {
    CalcOp op;
    op.opcode = opcode;
    op.argumentCount = argumentCount;
    return op;
}

} // namespace

// The program is in postfix order, so evaluation needs no precedence: calc(1px + 2 * 3px) becomes
// push 1px, push 2, push 3px, multiply, add. The function name and its "(" must already be
// consumed.
CSSValue CSSParser::parseCalcFamily(std::string_view name) {
    llvm::SmallVector<CalcOp, 32> program;
    // The parentheses opened inside the family and not closed yet, so that a failure can skip the rest
    // of the whole family.
    bool ok = false;
    // Only the difference to this value is skipped on failure, so parentheses that an enclosing
    // parse still holds open are left to that parse.
    uint32_t openBefore = calcOpenParens;
    parseCalcNested(name, program, ok, false);
    if (!ok) {
        // The nested parsers return at once on an error without closing what they opened. In
        // calc((1px + ) the error comes with two parentheses open, so two are skipped here before
        // the counter is put back.
        skipOpenParens(calcOpenParens - openBefore);
        calcOpenParens = openBefore;
        return {};
    }
    // With no store, or when the store gives out no index, the text has been consumed but the
    // result is the empty value.
    uint16_t index = store ? store->addCalcList(program) : kNoIndex;
    if (index == kNoIndex) return {};
    return CSSValue::make(ValueCalc, index);
}

// Parses the arguments and the closing ")" of a calc-family function whose name and "(" were consumed.
void CSSParser::parseCalcNested(std::string_view name, llvm::SmallVectorImpl<CalcOp>& program, bool& ok,
                                bool nested) {
    // Stays false on every early return. Those returns also leave calcOpenParens raised, which is
    // how parseCalcFamily learns how much to skip.
    ok = false;
    ++calcOpenParens;
    uint32_t arguments = 0;
    bool isMin = equalsIgnoreCase(name, "min");
    bool isMax = equalsIgnoreCase(name, "max");
    if (isMin || isMax) {
        for (;;) {
            if (!parseCalcSum(program)) return;
            ++arguments;
            if (peekToken().kind != TokComma) break;
            consumeToken();
        }
    } else if (equalsIgnoreCase(name, "clamp")) {
        // Each round parses one bound. A fourth argument is not looked for here: its comma fails
        // the check for ")" below.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (peekToken().kind != TokComma) {
                    reportError("clamp() requires three comma-separated arguments");
                    return;
                }
                consumeToken();
            }
            if (!parseCalcSum(program)) return;
        }
    } else if (!parseCalcSum(program)) {
        return;
    }
    if (peekToken().kind != TokRightParen) {
        reportError(nested ? "expected ')' in nested calc-family function"
                           : "expected ')' to close calc-family function");
        return;
    }
    consumeToken();
    // Lowered before the argument count is checked: the ")" is already consumed, so a failure
    // there must not make the caller skip another one.
    --calcOpenParens;
    if (isMin || isMax) {
        // The count is one byte: more than 255 arguments cannot be expressed.
        if (arguments == 0 || arguments > 255) {
            reportError("min()/max() requires 1+ arguments");
            return;
        }
        // The operator follows its arguments and tells how many values it takes: min(1px, 2px,
        // 3px) is three pushes and then CalcMin with a count of 3.
        program.push_back(operatorOp(isMin ? CalcMin : CalcMax, static_cast<uint8_t>(arguments)));
    } else if (equalsIgnoreCase(name, "clamp")) {
        program.push_back(operatorOp(CalcClamp, 3));
    }
    ok = true;
}

// Emits each operator right after its right operand, which makes the chain left-associative: 10px
// - 2px - 3px becomes 10px, 2px, subtract, 3px, subtract, so 5px and not 11px.
bool CSSParser::parseCalcSum(llvm::SmallVectorImpl<CalcOp>& program) {
    // Parenthesised groups and nested functions both come back through this method, so this one
    // counter bounds the recursion of the whole family. Each exit must lower it again.
    ++calcDepth;
    if (calcDepth > kMaxValueNesting) {
        reportError("calc() nesting too deep");
        --calcDepth;
        return false;
    }
    bool ok = parseCalcProduct(program);
    while (ok) {
        const CSSToken& op = peekToken();
        if (op.kind != TokPlus && op.kind != TokMinus) break;
        // whitespaceBefore belongs to the token peeked last. The space before the operator is
        // therefore saved here, and the bare peek after consuming the operator updates the flag
        // for the token that follows it.
        bool spaceBefore = whitespaceBefore;
        uint8_t opcode = op.kind == TokPlus ? CalcAdd : CalcSubtract;
        consumeToken();
        peekToken();
        if (!spaceBefore || !whitespaceBefore) {
            reportError("'+' / '-' inside calc() require whitespace on both sides");
            ok = false;
            break;
        }
        ok = parseCalcProduct(program);
        if (ok) program.push_back(operatorOp(opcode));
    }
    --calcDepth;
    return ok;
}

// Called for each operand of a sum, so "*" and "/" bind tighter than "+" and "-". They need no
// whitespace around them and are left-associative as well.
bool CSSParser::parseCalcProduct(llvm::SmallVectorImpl<CalcOp>& program) {
    if (!parseCalcPrimary(program)) return false;
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind != TokStar && kind != TokSlash) return true;
        consumeToken();
        if (!parseCalcPrimary(program)) return false;
        program.push_back(operatorOp(kind == TokStar ? CalcMultiply : CalcDivide));
    }
}

bool CSSParser::parseCalcPrimary(llvm::SmallVectorImpl<CalcOp>& program) {
    // A copy, since the token is still read after consumeToken has moved on.
    CSSToken token = peekToken();
    switch (token.kind) {
    case TokNumber:
    case TokPercentage:
    case TokDimension: {
        consumeToken();
        CalcOp op;
        if (!calcOperandFromToken(token, op)) return false;
        program.push_back(op);
        return true;
    }
    case TokLeftParen:
        consumeToken();
        // Counted as soon as it is consumed and uncounted only after its ")", so that an error
        // inside the group leaves it to be skipped.
        ++calcOpenParens;
        if (!parseCalcSum(program)) return false;
        if (peekToken().kind != TokRightParen) {
            reportError("expected ')' in calc() sub-expression");
            return false;
        }
        consumeToken();
        --calcOpenParens;
        return true;
    case TokFunction: {
        consumeToken();
        std::string_view name = token.view();
        if (isCalcFamilyName(name)) {
            bool ok = false;
            parseCalcNested(name, program, ok, true);
            return ok;
        }
        if (equalsIgnoreCase(name, "var")) return parseCalcReference(program);
        // The function token includes its "(", so it counts as open even though the function is
        // rejected. Otherwise the skipping would take this function's ")" for that of the
        // enclosing calc().
        ++calcOpenParens;
        reportError("unsupported function inside calc()");
        return false;
    }
    default:
        reportError("expected number, dimension, percentage, var(), or '(' in calc()");
        return false;
    }
}

bool CSSParser::calcOperandFromToken(const CSSToken& token, CalcOp& op) {
    if (token.kind == TokNumber) {
        // An integer such as 2 is stored as an integer, saturated when out of range, while 2.5 is
        // stored as the bits of the float.
        op = token.nonInteger
                 ? pushOp(OperandFloat, UnitNone, std::bit_cast<uint32_t>(token.number))
                 : pushOp(OperandInteger, UnitNone, static_cast<uint32_t>(saturateToInt(token.number)));
        return true;
    }
    if (token.kind == TokPercentage) {
        op = pushOp(OperandPercentage, UnitPercent, std::bit_cast<uint32_t>(token.number));
        return true;
    }
    struct KeptUnit {
        std::string_view name;
        uint8_t unit;
    };
    // These units stay in the program as written and are left to the evaluation.
    static constexpr KeptUnit kKept[] = {{"em", UnitEm}, {"rem", UnitRem}, {"pt", UnitPt},
                                         {"mm", UnitMm}, {"ex", UnitEx},   {"ch", UnitCh}};
    if (token.kind == TokDimension) {
        std::string_view unit = token.unit();
        float px = 0.0f;
        // Absolute lengths are folded to px now. pt and mm are shut out of this step so that they
        // reach the table and keep their unit.
        if (!equalsIgnoreCase(unit, "pt") && !equalsIgnoreCase(unit, "mm") && absoluteLengthToPx(token, px)) {
            op = pushOp(OperandFloat, UnitPx, std::bit_cast<uint32_t>(px));
            return true;
        }
        for (const KeptUnit& kept : kKept) {
            if (!equalsIgnoreCase(unit, kept.name)) continue;
            op = pushOp(OperandFloat, kept.unit, std::bit_cast<uint32_t>(token.number));
            return true;
        }
    }
    reportError("Unknown dimension unit in calc()");
    return false;
}

// var() inside calc(), after "var(" was consumed: pushes a reference operand.
bool CSSParser::parseCalcReference(llvm::SmallVectorImpl<CalcOp>& program) {
    ++calcOpenParens;
    const CSSToken& name = peekToken();
    if (name.kind != TokIdent) {
        reportError("var() expects --name");
        return false;
    }
    // Taken before consumeToken, because name refers to the token that is being peeked.
    uint32_t hash = jx::hashId(name.view());
    consumeToken();
    uint16_t fallback = 0;
    if (peekToken().kind == TokComma) {
        consumeToken();
        CSSValue value = parseValue();
        if (store) fallback = store->addFallbackValue(value);
    }
    // Only the first value after the comma becomes the fallback. Whatever else stands before the
    // ")" is passed over: var(--a, 1px 2px) keeps 1px.
    if (!skipToReferenceEnd()) {
        reportError("unterminated var() in calc(): expected ')'");
        return false;
    }
    --calcOpenParens;
    program.push_back(pushOp(OperandReference, UnitNone, hash, fallback));
    return true;
}

// Parentheses met on the way are added to the count, so their closing ones do not end the skip
// early. The tokens that end a declaration or block are left unconsumed for the caller's own
// recovery.
void CSSParser::skipOpenParens(uint32_t open) {
    while (open > 0) {
        uint8_t kind = peekToken().kind;
        if (kind == TokSemicolon || kind == TokLeftBrace || kind == TokRightBrace || kind == TokEnd) return;
        consumeToken();
        if (kind == TokLeftParen || kind == TokFunction)
            ++open;
        else if (kind == TokRightParen)
            --open;
    }
}

// Nested functions and groups are skipped whole, so that the ")" found is the one of var() itself.
// Returns false, with the ending token unconsumed, if the declaration ends first.
bool CSSParser::skipToReferenceEnd() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokRightParen) {
            consumeToken();
            return true;
        }
        if (kind == TokSemicolon || kind == TokLeftBrace || kind == TokRightBrace || kind == TokEnd)
            return false;
        consumeToken();
        if (kind == TokFunction || kind == TokLeftParen) skipToClosingParen();
    }
}

} // namespace qz::css
