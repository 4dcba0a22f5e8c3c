/*
 * Stores the start options; a positive frame time means test mode.
 */
#include "screens/kit/Duskmarch_RunOptions.h"

TRunOptions RunOptions;

bool TestMode()
{
    return RunOptions.FrameMs > 0;
}
