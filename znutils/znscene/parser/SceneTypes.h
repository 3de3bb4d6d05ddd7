#pragma once
// Plain value records of the scene language; they live in the utility layer.

#include "znutils/core/VectorTypes.h"
