#pragma once

namespace paldo {

class IPALDOConsumer;

// Asked by the PC-protocol engine for one consumer per TCP connection; the
// engine owns what it gets.
class IPALDOConsumerFactory
{
public:
    virtual ~IPALDOConsumerFactory() = default;
    virtual IPALDOConsumer* create() = 0;
};

} // namespace paldo
