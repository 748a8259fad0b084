"""The case loops are plain C that the package loads through ctypes, not a
Python module; building them as an extension makes pip compile them into
the installed package."""

from setuptools import Extension, setup

setup(ext_modules=[Extension("qoraio._cases", ["qoraio/_cases.c"], extra_compile_args=["-O3", "-std=c99"])])
