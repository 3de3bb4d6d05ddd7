#pragma once
// Marks what the shading library exports from its shared library; the rest
// is built with hidden visibility.

#define TINTWORK_API __attribute__((visibility("default")))
