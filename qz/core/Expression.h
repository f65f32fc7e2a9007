// qz::compileExpression, qz::evaluateExpression and qz::interpretExpression: the arithmetic the number
// fields accept as typed input. Grammar: decimal numbers (digits, an optional fraction, an optional
// exponent), binary + - * / and ^ (power, right-associative and binding tighter than a unary sign on its
// left: -2^2 is -4, while 2^-1 is 0.5), unary + and -, parentheses, the constants pi and e and the
// functions sqrt abs sin cos tan asin acos atan exp log (natural) log10 floor ceil round (halves away from
// zero) of one argument and min max pow of two. Blanks are ignored; names are case-sensitive.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

// A compiled expression: a postfix program in the calling thread's scratch arena (jx::Arena::current).
struct CompiledExpression;

// Nesting of parentheses, signs, powers and calls deeper than this is a syntax error.
inline constexpr int32_t kMaxExpressionDepth = 256;

// Compiles `text`; null on a syntax error with `errorPosition` the 1-based byte offset of the first wrong
// token (the text's length + 1 when a token is missing), else `errorPosition` is 0. The program must go
// back through freeExpression on the same thread.
const CompiledExpression* compileExpression(std::string_view text, int32_t& errorPosition);

// The value of a compiled program. Arithmetic follows IEEE doubles: 1/0 is infinity, 0/0 and sqrt(-1)
// are NaN; callers that need a finite number check for it. Nothing is allocated for ordinary texts.
double evaluateExpression(const CompiledExpression* expression);

void freeExpression(const CompiledExpression* expression);

// Compiles, evaluates and frees. On a syntax error the answer is NaN and `errorPosition` non-zero; on
// success `errorPosition` is 0 (the value may still be infinite or NaN).
double interpretExpression(std::string_view text, int32_t& errorPosition);

} // namespace qz
