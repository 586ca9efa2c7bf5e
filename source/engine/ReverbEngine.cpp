#include "ReverbEngine.h"
