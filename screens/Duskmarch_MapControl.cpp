/*
 * Defines the single MapControl record and enters it into the start-up check.
 */
#include "screens/Duskmarch_MapControl.h"

SCREEN_INTERFACE_INSTANCE(TMapControl, MapControl);
