#pragma once
#include "network/replicated.h"
