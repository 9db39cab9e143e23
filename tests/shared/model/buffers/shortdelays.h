#pragma once

#include "model/buffers/modelbufferbase.h"

// Shortens the buffers' bind delay and retry interval while it lives.
struct ShortDelays
{
    ShortDelays(int bindDelayMs, int initRetryMs) { model::ModelBufferBase::setDelays(bindDelayMs, initRetryMs); }
    ~ShortDelays()
    {
        model::ModelBufferBase::setDelays(model::ModelBufferBase::DEFAULT_BIND_DELAY_MS,
                                          model::ModelBufferBase::DEFAULT_INIT_RETRY_MS);
    }
};
