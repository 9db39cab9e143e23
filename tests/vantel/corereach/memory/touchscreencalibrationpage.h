#pragma once

// The record beside the view host is no core header.
#include "views/pointercalibrationdata.h"
