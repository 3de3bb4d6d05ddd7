#!/usr/bin/env python3
"""Reference values for the Float4 polynomial functions, written from their
description step by step in plain Python: every operation is done in double
and rounded to single precision (exact for + - * / and sqrt of singles).
Prints the C++ table that float4_test.cpp holds; run it again only when the
table's inputs change."""
import math
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def from_bits(b):
    return struct.unpack('<f', struct.pack('<I', b & 0xFFFFFFFF))[0]


def C(text):
    return f32(float(text))


def add(a, b): return f32(a + b)
def sub(a, b): return f32(a - b)
def mul(a, b): return f32(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    if math.isinf(b):
        return math.copysign(0.0, a) * math.copysign(1.0, b) if not math.isinf(a) else math.nan
    return f32(a / b)


def fmin(a, b):  # second operand when a lane holds a NaN
    return a if a < b else b


def fmax(a, b):
    return a if a > b else b


def nearest(v):  # to nearest, ties to even
    return int(round(v))


def trunc(v):
    return int(v)


def neg(v):
    return from_bits(bits(v) ^ 0x80000000)


def fabs(v):
    return from_bits(bits(v) & 0x7FFFFFFF)


def i32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def atan_core(v):
    a = fabs(v)
    d = div(C('1'), a) if a > 1 else a
    e = mul(div(C('1'), add(mul(d, d), C('1'))), d)
    f = mul(e, d)
    p = add(mul(C('0.34099233'), f), C('0.36940837'))
    for k in ('0.4063492', '0.45714286', '0.53333336', '0.6666667', '1'):
        p = add(mul(p, f), C(k))
    p = mul(p, e)
    if d < C('0.00035211173'):
        p = d
    p = mul(p, C('-1') if v < 0 else C('1'))
    if a > 1:
        return sub(C('-1.5707964') if v < 0 else C('1.5707964'), p)
    return p


def atan(x):
    return atan_core(x)


def acos(x):
    t = div(C('1'), f32(math.sqrt(div(add(x, C('1')), sub(C('1'), x))))) if div(add(x, C('1')), sub(C('1'), x)) >= 0 else math.nan
    return mul(C('2'), atan_core(t))


def sin(x):
    n = nearest(mul(x, C('0.31830987')))
    r = sub(x, mul(f32(n), C('3.1415927')))
    if n & 1:
        r = neg(r)
    z = mul(r, r)
    if fabs(r) < C('0.00044363298'):
        return r
    t = add(mul(C('2.6131813e-6'), z), C('-0.00019814896'))
    t = add(mul(t, z), C('0.008333182'))
    t = mul(mul(t, r), z)
    t = sub(t, mul(C('0.16666667'), r))
    return add(mul(t, z), r)


def cos(x):
    return sin(add(x, C('1.5707964')))


def sincos(x):
    a = fabs(x)
    j = trunc(mul(a, C('1.2732395')))
    j = (j + 1) & ~1
    r = add(mul(f32(j), C('-0.7853982')), a)
    z = mul(r, r)
    c = add(mul(C('2.4433157e-5'), z), C('-0.0013887316'))
    c = add(mul(c, z), C('0.041666646'))
    c = mul(mul(c, z), z)
    c = sub(c, mul(C('0.5'), z))
    c = add(c, C('1'))
    s = add(mul(C('-0.00019515296'), z), C('0.008332161'))
    s = add(mul(s, z), C('-0.16666655'))
    s = add(mul(mul(s, z), r), r)
    if j & 2:
        s, c = c, s
    sign_sine = ((j >> 2) & 1) ^ (bits(x) >> 31)
    sign_cosine = (~((j - 2) >> 2)) & 1
    return from_bits(bits(s) ^ (sign_sine << 31)), from_bits(bits(c) ^ (sign_cosine << 31))


def exp(x):
    x = fmax(C('-88.37626'), fmin(C('88.37626'), x))
    t = f32(math.floor(add(mul(x, C('1.442695')), C('0.5'))))
    x = sub(sub(x, mul(t, C('0.6933594'))), mul(t, C('-0.00021219444')))
    y = add(mul(C('0.00019875691'), x), C('0.0013981999'))
    for k in ('0.008333452', '0.041665796', '0.16666666', '0.5'):
        y = add(mul(y, x), C(k))
    y = add(add(mul(mul(y, x), x), x), C('1'))
    return mul(y, from_bits((trunc(t) + 127) << 23))


def log(x):
    m = fmax(x, C('1.1754944e-38'))
    e = add(f32((bits(m) >> 23) - 127), C('1'))
    q = from_bits((bits(m) & 0x807FFFFF) | 0x3F000000)
    if q < C('0.70710677'):
        e = sub(e, C('1'))
        u = sub(add(q, q), C('1'))
    else:
        u = sub(q, C('1'))
    z = mul(u, u)
    y = add(mul(C('0.070376836'), u), C('-0.1151461'))
    for k in ('0.116769984', '-0.12420141', '0.14249323', '-0.16668057', '0.20000714', '-0.24999994', '0.3333333'):
        y = add(mul(y, u), C(k))
    y = mul(mul(y, u), z)
    y = add(y, sub(mul(e, C('-0.00021219444')), mul(C('0.5'), z)))
    y = add(y, u)
    y = add(y, mul(e, C('0.6933594')))
    if not (x > 0):
        return from_bits(0xFFFFFFFF)
    return y


def exp2_steps(x):
    i = nearest(sub(x, C('0.5')))
    f = sub(x, f32(i))
    p = add(mul(C('0.07802452'), f), C('0.22606716'))
    p = add(mul(p, f), C('0.69583356'))
    p = add(mul(p, f), C('0.9999252'))
    return mul(p, from_bits((i + 127) << 23))


def exp2Approx(x):
    return exp2_steps(fmax(C('-126.99999'), fmin(C('129'), x)))


def log2Approx(x):
    e = f32(((bits(x) & 0x7F800000) >> 23) - 127)
    m = from_bits((bits(x) & 0x007FFFFF) | 0x3F800000)
    p = add(mul(C('0.05965155'), m), C('-0.46572563'))
    for k in ('1.4811665', '-2.5207496', '2.8882704'):
        p = add(mul(p, m), C(k))
    return add(mul(p, sub(m, C('1'))), e)


def powApprox(x, y):
    v = mul(log2Approx(x), y)
    return exp2_steps(fmax(C('-126.99999'), fmin(C('129'), v)))


INPUTS = ['-1000', '-88.5', '-30.25', '-7.3', '-3.1415927', '-2', '-1.5707964', '-1', '-0.75', '-0.3',
          '-1e-05', '0', '0.0003', '0.001', '0.1', '0.5', '0.70710677', '0.9', '1', '1.2', '1.5707964',
          '2.5', '3.1415927', '4.7', '6.2831855', '10', '12.345', '50.5', '88', '100', '1000', '123456.7']
POW_PAIRS = [('2', '0.5'), ('0.3', '2.2'), ('10', '-1.5'), ('1.7', '0.45454547'), ('1e-06', '3'),
             ('65504', '0.1'), ('0.999', '1000'), ('5', '60')]


def hexf(v):
    return '0x%08X' % bits(v)


def main():
    print('// Generated by float4_reference.py: input, sin, cos, sincos sine, sincos cosine, atan, acos,')
    print('// exp, log, exp2Approx, log2Approx (bit patterns); acos only where the input is in [-1, 1].')
    print('const ReferenceRow kReference[] = {')
    for text in INPUTS:
        x = C(text)
        s, c = sincos(x)
        inside = -1 <= x <= 1
        row = [sin(x), cos(x), s, c, atan(x), acos(x) if inside else 0.0, exp(x), log(x), exp2Approx(x),
               log2Approx(x)]
        cells = ', '.join(hexf(v) for v in row)
        print('    {%s, {%s}, %s},' % (hexf(x), cells, 'true' if inside else 'false'))
    print('};')
    print('// Generated: x, y, powApprox(x, y).')
    print('const uint32_t kPowReference[][3] = {')
    for xt, yt in POW_PAIRS:
        x, y = C(xt), C(yt)
        print('    {%s, %s, %s},' % (hexf(x), hexf(y), hexf(powApprox(x, y))))
    print('};')


if __name__ == '__main__':
    main()
