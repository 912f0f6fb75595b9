#pragma once
// An audit trail that keeps its entries in memory, for tests that check what was recorded.
#include "link/linkinterfaces.h"

#include <QStringList>

namespace kv::test {

class RecordingAudit : public AuditLogger {
public:
    void AuditLog(const QString &entry) override { entries << entry; }
    std::optional<QString> actor() const override { return std::nullopt; }
    void AuditLogBy(const QString &entry, const QString &) override { entries << entry; }
    void AuditEvent(const QString &entry) override { entries << entry; }
    void SelectAuditTrailFile() override {}
    void CreateAuditTrailFile() override {}
    void ClearAuditTrail() override {}
    QStringList entries;
};

} // namespace kv::test
