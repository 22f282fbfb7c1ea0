#!/usr/bin/env python3
"""Regenerates tests/fortio/output_cases.inc: the expected text of formatted and free-format
output, as printed by gfortran.

Each case below is a layout (or "*" for a free-format record) and its items. The script writes a
Fortran program that performs every case as one WRITE (or PRINT *) statement, compiles it with
gfortran, runs it, and turns its output into a table of C++ initialisers. Reals are handed to
both sides as exact 64-bit (or 32-bit) patterns, so the expected text is gfortran's editing of
exactly the value the C++ test formats. Layouts are passed to gfortran in character variables,
so they are parsed by its run-time format parser, as ours parses them at run time.

Usage: make_output_cases.py [--gfortran gfortran-12] [--keep DIR]
The tests themselves never need gfortran: they include the committed table.
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "output_cases.inc")


# --- items -------------------------------------------------------------------------------------
class I4:  # INTEGER(4)
    def __init__(self, v): self.v = v
class I8:  # INTEGER(8)
    def __init__(self, v): self.v = v
class R8:  # REAL(8), from a Python float or an exact bit pattern
    def __init__(self, v=None, bits=None):
        self.bits = bits if bits is not None else struct.unpack("<Q", struct.pack("<d", v))[0]
class R4:  # REAL(4)
    def __init__(self, v=None, bits=None):
        self.bits = bits if bits is not None else struct.unpack("<I", struct.pack("<f", v))[0]
class L:  # LOGICAL
    def __init__(self, v): self.v = v
class T:  # text
    def __init__(self, v): self.v = v
class R8S:  # a run of REAL(8) values, passed to the C++ side as one span item
    def __init__(self, vs): self.items = [R8(v) for v in vs]
class I4S:  # a run of INTEGER(4) values, passed as one span item
    def __init__(self, vs): self.items = [I4(v) for v in vs]


NAN = R8(bits=0x7FF8000000000000)
INF = R8(float("inf"))
NINF = R8(float("-inf"))


def rows(n, f):
    out = []
    for k in range(1, n + 1):
        out += f(k)
    return out


# --- cases: (group, layout or "*", [items]) ----------------------------------------------------
CASES = []


def case(group, layout, *items):
    CASES.append((group, layout, list(items)))


# I
for v in (42, -42, 0, 99999, -9999, 100000, -10000):
    case("I", "(i5)", I4(v))
case("I", "(i5.3,'|',i5.3,'|',i5.0,'|',i5.0,'|',i2.2,'|',i5.5)", I4(42), I4(-42), I4(0), I4(7),
     I4(5), I4(-5))
case("I", "(i0,'|',i0,'|',i0.3,'|',i0.0,'|',i1,'|',i1)", I4(-42), I4(0), I4(5), I4(0), I4(-1),
     I4(0))
case("I", "(i11,'|',i10)", I4(-2147483648), I4(-2147483648))
case("I", "(i20,'|',i21,'|',i19)", I8(9223372036854775807), I8(-9223372036854775808),
     I8(-9223372036854775808))

# F: rounding of the exact binary value, ties, near-ties
for v, fmt in ((0.125, "f5.2"), (0.375, "f5.2"), (-0.125, "f6.2"), (2.5, "f3.0"),
               (3.5, "f3.0"), (0.5, "f3.0"), (1.5, "f3.0"), (0.05, "f4.1"), (0.15, "f4.1"),
               (0.25, "f4.1"), (0.35, "f4.1"), (0.45, "f4.1"), (1.005, "f5.2"),
               (2.675, "f5.2"), (9.995, "f4.2"), (99.996, "f5.2"), (0.1, "f20.18"),
               (0.3, "f20.18"), (1e22, "f30.1"), (1.7976931348623157e308, "f10.2"),
               (123.456, "f8.3"), (-123.456, "f8.3"), (-123.456, "f7.3"), (1e10, "f8.2")):
    case("F rounding", "(" + fmt + ")", R8(v))
case("F rounding", "(f5.2,'|',f5.2)", R8(bits=0x3FC0000000000001), R8(bits=0x3FBFFFFFFFFFFFFF))
case("F rounding", "(f4.1,'|',f4.1)", R8(bits=0x3FA999999999999A), R8(bits=0x3FA9999999999999))
# F: zero, negative zero, values that round to zero, narrow fields
case("F zero", "(f5.2,'|',f5.2,'|',f5.2,'|',f3.0,'|',f1.0,'|',f2.0)", R8(0.0), R8(-0.0),
     R8(-0.001), R8(0.0), R8(0.0), R8(-0.0))
case("F narrow", "(f3.1,'|',f4.1,'|',f2.1,'|',f3.1,'|',f2.1,'|',f3.1,'|',f4.2)", R8(-0.5),
     R8(-0.5), R8(0.5), R8(0.04), R8(0.04), R8(-0.04), R8(-0.001))
case("F narrow", "(f1.0,'|',f1.0,'|',f2.0,'|',f2.0,'|',f2.0)", R8(5.0), R8(0.4), R8(5.0),
     R8(-0.4), R8(-5.0))
case("F narrow", "(f0.3,'|',f0.0,'|',f0.2,'|',f0.1,'|',f0.2)", R8(1.5), R8(0.0), R8(-0.001),
     R8(123.45), R8(0.5))
case("F REAL(4)", "(f12.9,'|',f6.3)", R4(0.1), R4(-2.5))

# E and D
case("E", "(e10.3,'|',e9.3,'|',e9.3,'|',e8.3)", R8(1.5), R8(1.5), R8(-1.5), R8(1.5))
case("E", "(e11.4,'|',e11.4,'|',e12.4,'|',e12.4,'|',e11.4)", R8(1e-120), R8(1e300),
     R8(-1e-120), R8(1e-99), R8(1e-100))
case("E", "(e12.4,'|',e12.4,'|',e12.4,'|',e12.4)", R8(0.0), R8(-0.0), R8(5e-324),
     R8(2.2250738585072014e-308))
case("E", "(e10.4,'|',e10.4,'|',e10.3,'|',e10.3)", R8(9.99995), R8(0.099995), R8(0.1235),
     R8(0.1245))
case("E exponent width", "(e12.4e1,'|',e12.4e4,'|',e12.4e2,'|',e12.4e3,'|',e9.2e1)", R8(1e5),
     R8(1e5), R8(1e100), R8(1e-100), R8(1e-10))
case("D", "(d10.3,'|',1pd10.3,'|',d12.4)", R8(1.5), R8(1.5), R8(1e-120))
case("E REAL(4)", "(e15.7,'|',1pe14.6)", R4(3.4028235e38), R4(0.1))

# kP
case("P", "(1pe10.3,'|',1pe10.3,'|',1pe10.3,'|',1pe9.3,'|',1pe8.3)", R8(1.5), R8(0.0),
     R8(-123.456), R8(9.9996), R8(-1.5))
case("P", "(1P,e10.3,f8.3,0P,e10.3,f8.3)", R8(1.5), R8(1.5), R8(1.5), R8(1.5))
case("P", "(1P2E10.3,f6.2,0PF6.2)", R8(1.5), R8(2.5), R8(0.05), R8(0.05))
case("P", "(2pe12.3,'|',-1pe12.3,'|',3pe12.4,'|',-3pe12.4,'|',5pe12.4)", R8(1.5), R8(1.5),
     R8(1.5), R8(1.5), R8(1.5))
case("P", "(2pf10.3,'|',-2pf10.3,'|',-1pf6.1,'|',1pf4.1)", R8(1.5), R8(1.5), R8(0.25),
     R8(99.0))
case("P", "(1pe10.3,(f8.3))", R8(1.5), R8(1.5), R8(1.5))

# Infinity and NaN
case("Inf NaN", "(f3.0,'|',f3.0,'|',f4.0,'|',f8.0,'|',f9.0,'|',f8.2)", INF, NINF, NINF, NINF,
     NINF, INF)
case("Inf NaN", "(f7.0,'|',e12.4,'|',f2.0,'|',f3.0,'|',e10.3,'|',f1.0)", INF, NAN, NAN,
     R8(bits=0xFFF8000000000000), NINF, INF)

# A
case("A", "(a,'|',a3,'|',a5,'|',a5,'|',a1)", T("hello"), T("hello"), T("hi"), T(""), T("xyz"))
case("A", "(a,a,a)", T("back"), T(" to "), T("back"))

# Z
for v in (1.0, 0.0, -0.0, 1e-310, 5e-324, -1.0, 0.1, 1.7976931348623157e308):
    case("Z", "(z16)", R8(v))
case("Z", "(z16,'|',z16)", INF, NAN)
case("Z", "(z20,'|',z8,'|',z1,'|',z17,'|',z15,'|',z1)", R8(1.0), R8(1.0), R8(0.0), R8(1.0),
     R8(1.0), R8(5e-324))
case("Z", "(z16.16,'|',z20.18,'|',z4.2)", R8(0.0), R8(1.0), R8(0.0))
case("Z", "(z8,'|',z3,'|',z8,'|',z16,'|',z8)", I4(-1), I4(255), R4(1.5), I8(-1), R4(-0.0))

# L
case("L", "(l1,'|',l3,'|',2l2)", L(True), L(False), L(False), L(True))

# X, literals, case and blanks
case("X", "(i3,2x)", I4(1))
case("X", "(i3,2x,'a',3x)", I4(1))
case("X", "(2x,'a',x,'b',1 0x,'c')")
case("X", "(i3,2x,/,2x,i3)", I4(1), I4(2))
case("X", "(5x)")
case("X", "(2x,a)", T(""))
case("literal", "('it''s',\"say \"\"hi\"\"\",'a\"b',\"c'd\",'')")
case("literal", "(3('ab'),i2,2('-'))", I4(7))
case("literal", "(78('*'))")
case("case and blanks", "(1X,I3,1pE10.3,F6.2, 1 P E 1 0 . 3 ,  i 4)", I4(5), R8(1.5), R8(1.5),
     R8(2.5), I4(42))
case("case and blanks", "(2X,'Mixed Case',3I2)", I4(1), I4(2), I4(3))

# early stop
case("early stop", "(1x,'a=',i3,' b=',i3)", I4(1))
case("early stop", "(1x,'a=',i3,' b=',2x,i3,'x')", I4(1))
case("early stop", "(1x,'a',/,'b',i3)")
case("early stop", "(f5.2,' e')")
case("early stop", "('e',f5.2,' e')")
case("early stop", "(3i5)", I4(1), I4(2))
case("early stop", "('a',i2,:,'b')", I4(1))
case("early stop", "(i2,:,'b')", I4(1), I4(2))
case("early stop", "(i2,'x',/,'y',/,i2)", I4(1))

# records
case("records", "(i3,/,/)", I4(1), I4(2))
case("records", "('A',//,'B')")
case("records", "('a',2/,'b',3/)")
case("records", "(1x,//)")
case("records", "(/,/,/)")
case("records", "(8x,i3,/)", I4(5))
case("records", "()")
case("records", "(/)")

# reversion
case("reversion", "(i3)", I4(1), I4(2), I4(3))
case("reversion", "(2i3)", I4(1), I4(2), I4(3), I4(4), I4(5))
case("reversion", "(i3,(i4,i5))", *[I4(k) for k in range(1, 7)])
case("reversion", "(i3,2(i4,i5),i2)", *[I4(k) for k in range(1, 10)])
case("reversion", "(i3,2(i4,i5),i2,3(i1))", *[I4(k) for k in range(1, 14)])
case("reversion", "(i3,2(i4,(i5)),i2)", *[I4(k) for k in range(1, 13)])
case("reversion", "(1x,'h',(i2,'x'))", I4(1), I4(2), I4(3))
case("reversion", "(i3,'x',/)", I4(1), I4(2))
case("reversion", "(i2,2(i3,/),'end')", *[I4(k) for k in range(1, 9)])

# spans
case("spans", "(5e12.5)", R8S([k * 1.25 for k in range(1, 13)]))
case("spans", "(a22,3(i5))", T("divide. z count"), I4S([3, 14, 159]))
case("spans", "(3i4)", I4S([]), I4(9), I4S([1, 2]), I4S([]))

# layouts of the program's reports
case("reports",
     "(1x,'LAYER',1x,'BOT (KM)',4x,'TMIE',6x,'TRAY',7x,'TO3',6x,'THO2',7x,'TC',/,"
     "100(i4,5x,0PF6.2,1x,1P5E10.3,/))",
     *rows(3, lambda k: [I4(k), R8(100.0 / k), R8(0.0123 * k), R8(0.0456 / k), R8(1e-4 * k),
                         R8(0.0), R8(3.25e-3 * k)]))
case("reports", "(/,(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))", R8(1.0), R8(-2.5e-3),
     R8(3.14159), R8(1e-120))
case("reports", "(/,(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))",
     *[R8(0.5 * k) for k in range(1, 9)])
case("reports", "(//,2(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))",
     *[R8(1.5 ** k) for k in range(1, 7)])
case("reports", "(/,7(5e12.5,/),e12.5)", R8S([math.sqrt(k) for k in range(1, 37)]))
case("reports", "(/,7(5e12.5,/),e12.5)", R8S([1.0 / k for k in range(1, 8)]))
case("reports", "(1x,'aureole angle=',f6.2,'(deg)',/,'Itotal =',(1x,1Pe9.3),/,"
     "'Isingle=',(1x,1Pe9.3))", R8(2.5), *[R8(0.1 * k) for k in range(1, 15)])
case("reports", "(1x,'aureole angle=',f6.2,'(deg)',/,'Itotal =',7(1x,1Pe9.3),/,"
     "'Isingle=',7(1x,1Pe9.3))", R8(2.5), *[R8(0.1 * k) for k in range(1, 15)])
case("reports", "(a10,f5.4,a4)", T("aerosol.w0"), R8(0.55), T(".phs"))
case("reports", "(a9,e6.1,a4)", T("aerosol.w"), R8(12.5), T(".phs"))
case("reports", "(a1,e6.1,a6)", T("w"), R8(10.6), T(".s45.0"))
case("reports", "(a4,f2.1,'|',a3,f3.1,'|',a2,f4.1,'|',a2,f4.1,'|',a4,f2.1)", T(".s00"), R8(0.5),
     T(".s0"), R8(9.94), T(".s"), R8(9.96), T(".s"), R8(45.0), T(".s00"), R8(1.5))
case("reports", "(1x,f5.1,5(1x,z16))", R8(0.1), R8(1.0), R8(0.0), R8(-0.0), R8(1e-310),
     R8(0.7853981633974483))
case("reports", "(1x,'I=',i4,1x,'ZMOD(I)=',f6.2,2x,'DTT=',f6.4,2x,'DTS=',f6.4,2x,'DTA=',f6.4,"
     "2x,'DT/DZ=',1Pe9.3)", I4(12), R8(3.5), R8(0.01234), R8(0.1), R8(0.0), R8(2.5e-5))
case("reports", "(/,1x,'LAYER  LAYER BOTTOM',8x,'L A Y E R    ','O P T I C A L    D E P T H S',"
     "/,3x,'#',4x,'(km)',3x,'(mb)',5x,'TOTAL',5x,'AEROSOL',4x,'RAYLEIGH',2x,'ABSORPTION',3x,"
     "'CLOUD',/,78('*'),/,100(i5,f8.3,f8.2,5(E11.4),/))",
     *rows(2, lambda k: [I4(k), R8(10.0 - k), R8(1013.25 / k), R8(0.25 / k), R8(0.1 / k),
                         R8(0.1 / k), R8(0.0), R8(0.05 / k)]))
case("reports", "('WAVELENGTH = ',1PE11.4,' (um)',/  'REAL INDEX OF REFRACTION = ',1PE11.4,/,"
     "'IMAGINARY INDEX OF REFRACTION = ',1PE11.4)", R8(0.55), R8(1.45), R8(-1e-3))
case("reports", "(17x,'(CALCULATED SURFACE ALBEDEO =',f5.2,')'/,3x,'SOLAR FLUX   SOLAR FLUX   "
     "DIFFUSE DOWN  DIFFUSE UP',/,5x,'@ TOA',8x,'@ SFC',8x,'@ SFC',8x,'@ TOA',/,1P4E13.4)",
     R8(0.2), R8(1.0), R8(0.75), R8(0.125), R8(0.05))
case("reports", "(\"before normalization integrated size distribution\",     \" =\",1Pe12.4)",
     R8(0.999871))
case("reports", "(F6.2,F6.1,1P2E11.4,1P2E12.4,1P3E11.4,0Pf6.1)", R8(30.0), R8(0.0), R8(0.1),
     R8(0.2), R8(-0.003), R8(0.0), R8(0.3), R8(0.01), R8(0.02), R8(45.0))
case("reports", "(3(a8,1PE12.4))", T(" rmin= "), R8(0.01), T(" radmax= "), R8(10.0), T(" dx="),
     R8(0.1))
case("reports", "(3(a8,1PE12.4))", T(" rmin= "), R8(0.01), T(" radmax= "), R8(10.0))
case("reports", "(12x,a31,1x,'= ',1PE9.3)", T("TOTAL OPTICAL DEPTH"), R8(0.3456))
case("reports", "(1x,'ITERATION NO ',i4,/,1x,' ENRG INP=',1Pe11.4,' ENRG OUT=',1Pe11.4,"
     "' ENRG OUT/ENRG INP=',1Pe11.4)", I4(3), R8(1.0), R8(0.25), R8(0.25))
case("reports", "(7x,10('#'),1x,a40,1x,10('#'),/,28x,e11.5,', ',e11.5,       /,7x,62('#'))",
     T("AEROSOL"), R8(0.55), R8(1e-3))
case("reports", "(4x,'For Sun at',4x,f8.4,3f13.7,/)", R8(30.0), R8(1.0), R8(0.5), R8(0.0))
case("reports", "(a42,1pe7.1,a48)", T("vireriz. INTENSITIES CHANGED BY LESS THAN "), R8(0.01),
     T("% --  SOLUTION CONVERGED ENDING ITERATION SCHEME"))
case("reports", "(1x,'*****',/,' ***** Have selected Lambertian reflecting', ' surface.',/,"
     "' *****')")

# free format
case("free", "*", T("x="), I4(1))
case("free", "*", I4(1), T("x"))
case("free", "*", I4(1), I4(-2))
case("free", "*", T("a"), T("b"), T(""), T("c"))
case("free", "*", T(""), I4(1))
case("free", "*", I4(1), T(""))
case("free", "*", I4(1), T(""), I4(2))
case("free", "*", T(""))
case("free", "*")
case("free", "*", I8(1), I8(-9223372036854775808), I4(-2147483648))
case("free", "*", L(True), L(False), T("a"), L(True), I4(1), L(False))
case("free", "*", T("x"), R8(1.5), T("y"))
case("free", "*", R8(1.5), R8(-2.5), I4(2))
case("free", "*", R8(1e-5), R8(0.1), R8(1 / 3), R8(2 / 3), R8(0.0), R8(-0.0))
case("free", "*", R8(1e15), R8(1e16), R8(1e17), R8(99999999999999984.0), R8(123456789012.5))
case("free", "*", R8(0.1), R8(bits=0x3FB9999999999999), R8(10.0), R8(-99.5))
case("free", "*", R8(1e100), R8(-1e-100), R8(1e-310), R8(1.7976931348623157e308),
     R8(2.2250738585072014e-308), R8(5e-324))
case("free", "*", NAN, INF, NINF)
case("free", "*", R4(1.5), R4(0.1), R4(1e8), R4(1e9), R4(-3.4028235e38), R4(1e-45))
case("free", "*", R4(0.099999994), R4(0.0), R4(-0.0), R4(2 / 3), R4(bits=0x7FC00000),
     R4(bits=0xFF800000))
case("free", "*", T("divide. ttr ="), R8(0.0123456))
case("free", "*", T("czdave. root-z2 smallest"), R8(1e-3), R8(1e-10))
case("free", "*", T("readin. HEY, YOU NEED TO INCREASE THE NUMBER OF LAYERS FROM"), I4(725),
     T(" TO"), I4(800))
case("free", "*", R8S([1.0, 2.0, 3.0]), I4S([4, 5]), R8S([]))


# --- Fortran program ---------------------------------------------------------------------------
def fortran_string(s):
    return "'" + s.replace("'", "''") + "'"


def flat(items):
    out = []
    for it in items:
        out += it.items if isinstance(it, (R8S, I4S)) else [it]
    return out


def fortran_item(it):
    if isinstance(it, I4):
        return f"int({it.v}_8, 4)"
    if isinstance(it, I8):
        return f"({it.v + 1}_8 - 1_8)" if it.v < 0 else f"{it.v}_8"
    if isinstance(it, R8):
        signed = it.bits - (1 << 64) if it.bits >= 1 << 63 else it.bits
        return f"transfer({signed + 1}_8 - 1_8, 1d0)"
    if isinstance(it, R4):
        signed = it.bits - (1 << 32) if it.bits >= 1 << 31 else it.bits
        return f"transfer(int({signed}_8, 4), 1.0)"
    if isinstance(it, L):
        return ".true." if it.v else ".false."
    if isinstance(it, T):
        return fortran_string(it.v)
    raise TypeError(it)


def continued(line):
    # Free-form Fortran lines are kept short with '&' continuations.
    parts, out = [], line
    while len(out) > 100:
        cut = 100
        parts.append(out[:cut] + "&")
        out = "&" + out[cut:]
    parts.append(out)
    return "\n".join(parts)


def fortran_program():
    body = ["program output_cases", "  implicit none", "  character(len=400) :: fm"]
    for n, (_, layout, items) in enumerate(CASES):
        body.append(f"  write(*,'(a)') '@@@@ {n}'")
        args = ", ".join(fortran_item(it) for it in flat(items))
        if layout == "*":
            body.append(continued(f"  print *{', ' if args else ''}{args}"))
        else:
            body.append(continued(f"  fm = {fortran_string(layout)}"))
            body.append(continued(f"  write(*, fm){' ' if args else ''}{args}"))
    body.append("  write(*,'(a)') '@@@@ end'")
    body.append("end program output_cases")
    return "\n".join(body) + "\n"


# --- C++ table ---------------------------------------------------------------------------------
def cpp_string(s):
    out = '"'
    for ch in s:
        if ch in '"\\':
            out += "\\" + ch
        elif ch == "\n":
            out += "\\n"
        elif " " <= ch <= "~":
            out += ch
        else:
            raise ValueError(repr(s))
    return out + '"'


def cpp_item(it):
    if isinstance(it, I4):
        return f"I4({it.v})" if it.v != -2147483648 else "I4(-2147483647 - 1)"
    if isinstance(it, I8):
        return f"I8({it.v}LL)" if it.v != -9223372036854775808 else "I8(-9223372036854775807LL - 1)"
    if isinstance(it, R8):
        return f"R8(0x{it.bits:016X})"
    if isinstance(it, R4):
        return f"R4(0x{it.bits:08X})"
    if isinstance(it, L):
        return "L(true)" if it.v else "L(false)"
    if isinstance(it, T):
        return f"T({cpp_string(it.v)})"
    if isinstance(it, R8S):
        return "R8S({" + ", ".join(f"0x{x.bits:016X}" for x in it.items) + "})"
    if isinstance(it, I4S):
        return "I4S({" + ", ".join(str(x.v) for x in it.items) + "})"
    raise TypeError(it)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gfortran", default="gfortran")
    ap.add_argument("--keep", help="directory to keep the Fortran program in")
    args = ap.parse_args()
    version = subprocess.run([args.gfortran, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    src = os.path.join(work, "output_cases.f90")
    exe = os.path.join(work, "output_cases")
    with open(src, "w") as f:
        f.write(fortran_program())
    subprocess.run([args.gfortran, "-ffree-line-length-none", "-o", exe, src], check=True)
    text = subprocess.run([exe], capture_output=True, text=True, check=True).stdout
    chunks = text.split("@@@@ ")[1:]
    expected = {}
    for chunk in chunks:
        tag, _, rest = chunk.partition("\n")
        if tag != "end":
            expected[int(tag)] = rest[:-1] if rest.endswith("\n") else rest
    if len(expected) != len(CASES):
        sys.exit(f"expected {len(CASES)} outputs, got {len(expected)}")

    lines = [
        f"// Generated by tests/fortio/gen/make_output_cases.py from the output of {version}.",
        "// Do not edit: change the cases in the script and run it again.",
        "// {group, layout (\"*\": free format), items, expected records joined by '\\n'}",
    ]
    for n, (group, layout, items) in enumerate(CASES):
        its = ", ".join(cpp_item(it) for it in items)
        lines.append(f"{{{cpp_string(group)}, {cpp_string(layout)},\n {{{its}}},\n "
                     f"{cpp_string(expected[n])}}},")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases written to {os.path.relpath(OUT)}")


if __name__ == "__main__":
    main()
