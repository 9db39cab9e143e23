#include "screens/beta/betapage.h"

#include "screens/beta/betaform.h"
