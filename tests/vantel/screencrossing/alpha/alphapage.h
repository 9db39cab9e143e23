#pragma once

#include "screens/beta/betatable.h"
