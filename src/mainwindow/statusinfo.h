#pragma once
// Texts of the status row: the link LED's colours and tooltip, and the information panel.
#include "link/linkui.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

struct ProgramState;

// The tooltip of the connection label for this LED fill (Led colours of the link); "" keeps the tooltip it had.
QString ledTooltip(quint32 fill, const QString &commPort);

// The five lines of the information panel.
QStringList quickViewLines(const ProgramState &st);

// True when the panel may open: not within two seconds after the first live sample.
bool quickViewAllowed(double now, double firstLiveTime);

// Heights the panel takes while it unrolls (plot units), up to the first that exceeds target.
std::vector<double> quickViewSteps(double targetHeight);

} // namespace kv
