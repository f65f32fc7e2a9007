// Native test runs are never under wine.
#include "RunningUnderWine.h"

bool runningUnderWine() {
    return false;
}
