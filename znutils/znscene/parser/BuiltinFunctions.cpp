/*
 * Looks up the built-in functions of expressions by name and evaluates calls to them.
 * findBuiltinFunction maps a name to a record whose id selects the case in
 * CalculationVisitor::visit, which evaluates the arguments first and then pushes one result.
 * Random fractions come from one process-wide generator through drawRandomFraction; the visitor
 * only reads the fraction stored in the node, so evaluating the same node again reuses it.
 */
#include "znutils/znscene/parser/BuiltinFunctions.h"

#include <cmath>
#include <cstring>

#include "znutils/znscene/parser/CalculationVisitor.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/GradientNoise.h"

namespace ZnUtils {

namespace {

// Each row is name, id, argument count. The ids must match the cases of the switch in
// visit(BuiltinFunctionAST &); pow2 and sqr share id 4, so both square their argument.
const BuiltinFunction kFunctions[13] = {
    {"time", 1, 0},   {"random", 2, 0}, {"pi", 3, 0},     {"pow2", 4, 1},   {"sqr", 4, 1},
    {"sqrt", 5, 1},   {"sin", 6, 1},    {"cos", 7, 1},    {"length", 8, 1}, {"noise", 9, 1},
    {"pow", 10, 2},   {"cross", 11, 2}, {"uniform", 12, 2},
};

struct RandomState {
  RandomState() { step(); } // the first step draws no fraction
  uint64_t step() {
    // Unsigned arithmetic wraps on overflow, which keeps the step well defined. The upper half of
    // the sine's bit pattern is then mixed in and the state cut to 48 bits, so the sequence
    // depends on the exact result of std::sin.
    uint64_t y = state * 0x5DEECE66DULL + 11;
    double t = std::sin(static_cast<double>(static_cast<int64_t>(y) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    state = (y + (bits >> 32)) & ((1ULL << 48) - 1);
    return state;
  }
  uint64_t state = 1;
};

RandomState &randomState() {
  // Constructed on the first call, so the sequence starts from the same state in each process.
  static RandomState generator;
  return generator;
}

[[noreturn]] void fail(const char *message) { throw InvalidOpException(message); }

// Checks the type before reading the number; the caller's message names the function and the
// argument.
double numberArgument(const Value &v, const char *message) {
  if (v.getType() != Value::NUMBER)
    fail(message);
  return v.number();
}

DoubleVector vectorArgument(const Value &v, const char *message) {
  if (v.getType() != Value::VECTOR)
    fail(message);
  return v.vector();
}

} // namespace

const BuiltinFunction *findBuiltinFunction(const char *name) {
  for (const BuiltinFunction &f : kFunctions)
    if (std::strcmp(f.name, name) == 0)
      return &f;
  return nullptr;
}

float drawRandomFraction() {
  // Not locked: parsing is the generator's only use, on one thread.
  uint64_t s = randomState().step();
  // Keeps the top 30 of the 48 state bits and scales them by 2^-30: a state of 2^47 gives 2^29 /
  // 2^30 = 0.5.
  return static_cast<float>(static_cast<double>(s >> 18) * (1.0 / 1073741824.0));
}

void CalculationVisitor::visit(BuiltinFunctionAST &node) {
  // Arguments are evaluated left to right before the switch; a slot that is not evaluated keeps a
  // default Value.
  Value a, b;
  if (node.argCount > 0)
    a = evaluate(*node.args[0]);
  if (node.argCount > 1)
    b = evaluate(*node.args[1]);
  switch (node.functionId) {
  case 1:
    stack_.emplace_back(time_);
    return;
  case 2:
    stack_.emplace_back(static_cast<double>(node.randomFraction));
    return;
  case 3:
    // Pi is rounded to float before widening, so the result is not the nearest double to pi.
    stack_.emplace_back(static_cast<double>(3.14159265358979323846f));
    return;
  case 4: {
    double x = numberArgument(a, "Function argument for sqr() expected to evaluate to a number.");
    stack_.emplace_back(x * x);
    return;
  }
  case 5:
    stack_.emplace_back(std::sqrt(numberArgument(a, "Function argument for sqrt() expected to evaluate to a number.")));
    return;
  case 6:
    stack_.emplace_back(std::sin(numberArgument(a, "Function argument for sin() expected to evaluate to a number.")));
    return;
  case 7:
    stack_.emplace_back(std::cos(numberArgument(a, "Function argument for cos() expected to evaluate to a number.")));
    return;
  case 8: {
    DoubleVector v = vectorArgument(a, "Function argument for length() expected to evaluate to a vector.");
    // Components are narrowed first and the whole sum runs in float, so the result has float
    // precision even though a double is pushed.
    float x = static_cast<float>(v.x), y = static_cast<float>(v.y), z = static_cast<float>(v.z);
    stack_.emplace_back(static_cast<double>(std::sqrt(x * x + y * y + z * z)));
    return;
  }
  case 9: {
    DoubleVector v = vectorArgument(a, "Function argument for noise() expected to evaluate to a vector.");
    float x = static_cast<float>(v.x) + 0.3333f;
    float y = static_cast<float>(v.y) + 0.1111f;
    float z = static_cast<float>(v.z) + 7829375.0f;
    stack_.emplace_back(static_cast<double>(static_cast<float>(GradientNoise::instance().noiseAt(x, y, z))));
    return;
  }
  case 10: {
    // The second argument is checked first here and in cross() and uniform(), so its message wins
    // when both have the wrong type.
    double e = numberArgument(b, "Second function argument for pow() expected to evaluate to a number.");
    double base = numberArgument(a, "First function argument for pow() expected to evaluate to a number.");
    stack_.emplace_back(std::pow(base, e));
    return;
  }
  case 11: {
    DoubleVector q = vectorArgument(b, "Second function argument for cross() expected to evaluate to a vector.");
    DoubleVector p = vectorArgument(a, "First function argument for cross() expected to evaluate to a vector.");
    // Right-handed order: (1,0,0) cross (0,1,0) gives (0,0,1).
    stack_.emplace_back(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
    return;
  }
  case 12: {
    double hi = numberArgument(b, "Second function argument for uniform() expected to evaluate to a number.");
    double lo = numberArgument(a, "First function argument for uniform() expected to evaluate to a number.");
    double t = node.randomFraction;
    // Linear blend of the bounds: uniform(2, 6) with a fraction of 0.25 gives 2 * 0.75 + 6 * 0.25
    // = 3. The bounds may come in either order.
    stack_.emplace_back(lo * (1.0 - t) + hi * t);
    return;
  }
  default:
    fail("Unknown built-in function");
  }
}

} // namespace ZnUtils
