/*
 * Adds, subtracts and multiplies complex values passed by copy, each operator returning a new
 * value; for example, {0, 1} times itself gives {-1, 0}.
 */
#pragma once
// Complex number {re, im} of float or double.

namespace Norix {

template <class T>
struct ComplexBase {
    T re = 0;
    T im = 0;

    friend ComplexBase operator+(ComplexBase a, ComplexBase b) { return {a.re + b.re, a.im + b.im}; }
    friend ComplexBase operator-(ComplexBase a, ComplexBase b) { return {a.re - b.re, a.im - b.im}; }
    friend ComplexBase operator*(ComplexBase a, ComplexBase b) {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    bool operator==(const ComplexBase&) const = default;
};

} // namespace Norix
