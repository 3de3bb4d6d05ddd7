#pragma once
// Symbols of the image module's shared library; everything else is hidden.

#define NORIX_IMAGE_API __attribute__((visibility("default")))
