#pragma once
#include "corvane/invariant.h"
namespace vesk {
using corvane::broken_invariant;
}
