/*
 * Runs calc programs written in postfix order: pushes put numbers tagged with a unit on a stack,
 * and each operator replaces its arguments with one result. Lengths become pixels as they are
 * pushed, so the operators only meet plain numbers, px and percentages. Any step that cannot be
 * carried out ends the run with an empty value, and a run succeeds only if exactly one operand is
 * left.
 */
#include "qz/css/CalcEvaluator.h"

#include "qz/css/CustomPropertyTable.h"
#include "qz/css/StyleStore.h"

#include <llvm/ADT/SmallVector.h>

#include <algorithm>

namespace qz::css {

namespace {

struct Operand {
    float value;
    uint8_t unit; // UnitNone, UnitPx or UnitPercent
};

// Percentages are not converted, so 50% - 10px later fails the unit check, while two different
// length units can be added once both are px.
Operand toOperand(const ValueEnvironment& env, float value, uint8_t unit) {
    if (unit == UnitNone || unit == UnitPercent) return {value, unit};
    return {toPixels(env, value, unit), UnitPx};
}

bool pushOperand(const ValueEnvironment& env, const StyleStore& store, const CalcOp& op, Operand& out) {
    switch (op.operandKind) {
    case OperandInteger:
        out = toOperand(env, float(static_cast<int32_t>(op.payload)), op.unit);
        return true;
    case OperandFloat:
        out = toOperand(env, std::bit_cast<float>(op.payload), op.unit);
        return true;
    case OperandPercentage:
        out = {std::bit_cast<float>(op.payload), UnitPercent};
        return true;
    case OperandReference: {
        CSSValue value;
        const CustomPropertyEntry* entry =
            env.customProperties ? env.customProperties->find(op.payload) : nullptr;
        // An entry without a value counts as undefined and gives way to the fallback, whose index
        // is stored plus one: fallback 3 reads value 2, and 0 means there is none.
        if (entry && !entry->value.isNone())
            value = entry->value;
        else if (op.fallback != 0)
            value = store.fallbackValue(op.fallback - 1u);
        // Only a direct number is accepted; a custom property holding another reference or a calc
        // ends the evaluation.
        if (value.kind != ValueInteger && value.kind != ValueFloat) return false;
        out = toOperand(env, value.number(), value.unit);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

CSSValue evaluateCalc(const ValueEnvironment& env, const StyleStore& store, uint16_t index) {
    std::span<const CalcOp> program = store.calcList(index);
    if (program.empty()) return {};
    // The stack never holds more entries than the program pushes.
    size_t pushes = static_cast<size_t>(std::count_if(
        program.begin(), program.end(), [](const CalcOp& op) { return op.opcode == CalcPush; }));
    llvm::SmallVector<Operand, 64> stack;
    stack.reserve(pushes);
    for (const CalcOp& op : program) {
        if (op.opcode == CalcPush) {
            Operand operand;
            if (!pushOperand(env, store, op, operand)) return {};
            stack.push_back(operand);
            continue;
        }
        size_t arity = op.opcode == CalcMin || op.opcode == CalcMax ? op.argumentCount
                       : op.opcode == CalcClamp                     ? 3
                                                                    : 2;
        // Min and max take their arity from the op, so zero has to be refused here: args[0] would
        // otherwise lie past the top of the stack.
        if (arity == 0 || stack.size() < arity) return {};
        Operand* args = stack.end() - arity;
        Operand result = args[0];
        switch (op.opcode) {
        case CalcAdd:
        case CalcSubtract:
            if (args[0].unit != args[1].unit) return {};
            result.value =
                op.opcode == CalcAdd ? args[0].value + args[1].value : args[0].value - args[1].value;
            break;
        case CalcMultiply:
            if (args[0].unit != UnitNone && args[1].unit != UnitNone) return {};
            // At most one factor has a unit and the product takes it: 2 * 10px gives 20px.
            result = {args[0].value * args[1].value, args[0].unit != UnitNone ? args[0].unit : args[1].unit};
            break;
        case CalcDivide:
            if (args[1].unit != UnitNone || args[1].value == 0.0f) return {};
            result.value = args[0].value / args[1].value;
            break;
        case CalcMin:
        case CalcMax:
            for (size_t i = 1; i < arity; ++i) {
                if (args[i].unit != result.unit) return {};
                result.value = op.opcode == CalcMin ? std::min(result.value, args[i].value)
                                                    : std::max(result.value, args[i].value);
            }
            break;
        case CalcClamp:
            if (args[1].unit != args[0].unit || args[2].unit != args[0].unit) return {};
            // The arguments are lower bound, value, upper bound: 10px, 25px, 20px gives
            // min(max(25, 10), 20) = 20px.
            result = {std::min(std::max(args[1].value, args[0].value), args[2].value), args[0].unit};
            break;
        default:
            return {};
        }
        stack.resize(stack.size() - arity);
        stack.push_back(result);
    }
    if (stack.size() != 1) return {};
    const Operand& final = stack.front();
    return CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(final.value), final.unit,
                          final.unit == UnitPx ? 1 : 0);
}

} // namespace qz::css
