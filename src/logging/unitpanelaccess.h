/*
 * Answers the PanelAccess calls by passing each one on to a UnitIdentifier or a ControllerMemory,
 * in a plain and a coroutine form.
 */
#pragma once
// PanelAccess over the link's own unit identification and memory reads.
#include "link/controllermemory.h"
#include "logging/logwindow.h"
#include "link/unitidentifier.h"

namespace kv {

class UnitPanelAccess : public PanelAccess {
public:
    UnitPanelAccess(UnitIdentifier &identifier, ControllerMemory &memory) : m_identifier(identifier), m_memory(memory) {}
    void IdentifyUnit() override { m_identifier.IdentifyUnit(); }
    QString ReadPanelMemory(const QString &startAddr, int chars) override { return m_memory.ReadPanelMemory(startAddr, chars); }
    QCoro::Task<> identifyUnit(Door door) override { co_await m_identifier.identifyUnit(door); }
    // The address is taken by value so that it lives in the coroutine's frame across the wait.
    QCoro::Task<QString> readPanel(Door door, QString startAddr, int chars) override
    {
        co_return co_await m_memory.readPanel(door, startAddr, chars);
    }

private:
    // Neither object is owned; both must outlive this one.
    UnitIdentifier &m_identifier;
    ControllerMemory &m_memory;
};

} // namespace kv
