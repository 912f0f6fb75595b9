#pragma once
// The real link over TCP to the simulator's unit model in-process, on the fake clock: every
// command the link sends is answered as the unit answers it, and every time-out runs at once.
#include "linkrig.h"
#include "simendpoint.h"

#include "chamber-sim/chamber.h"
#include "chamber-sim/scenario.h"

#include <memory>

namespace kv::test {

struct SimLinkRig : RigBase {
    sim::Chamber unit;
    std::unique_ptr<sim::Port> port = unit.makePort(QStringLiteral("tcp"));
    SimEndpoint *tcp = nullptr;

    explicit SimLinkRig(const sim::Scenario &scenario = sim::Scenario()) : unit(scenario)
    {
        auto t = std::make_unique<SimEndpoint>(clock, *port, Plays::Socket);
        tcp = t.get();
        build(std::make_unique<ScriptedEndpoint>(clock, Plays::SerialPort), std::move(t));
        pump.addHook([this] { tcp->deliver(); });
        link->OpenPort(QStringLiteral("127.0.0.2"));
    }
    // The link's endpoints go before the unit model they talk to.
    ~SimLinkRig()
    {
        routine.reset();
        link.reset();
    }
};

} // namespace kv::test
