# Geometry readers: conversion of a generated paged binary JSON file.
set(ZN_BENCH_LIBS znutils_readers_geo znutils_testing)
