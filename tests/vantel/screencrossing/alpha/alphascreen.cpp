#include "screens/alpha/alphascreen.h"

#include "betaform.h"
#include "screens/alpha/alphapage.h"
#include "screens/beta/betapage.h"
#include "screens/beta/betascreen.h"
#include "screens/readingbase.h"
#include <QWidget>
