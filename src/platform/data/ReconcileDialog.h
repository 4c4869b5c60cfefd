#pragma once

#include "platform/data/ClientDataSet.h"

#include <functional>

namespace platform::data {

// Asks the operator what to do with a row the database refused while changes were applied, and answers the
// action for that row. The GUI installs the reconcile dialog; without one the answer is raAbort: nothing is
// stored and the changes stay pending.
using ReconcileDialog = std::function<TReconcileAction(TClientDataSet&, TUpdateKind, const EReconcileError&)>;

// Installs the dialog (an empty one removes it) and answers the previous one so it can be put back.
ReconcileDialog installReconcileDialog(ReconcileDialog dialog);

TReconcileAction askReconcileAction(TClientDataSet& dataSet, TUpdateKind updateKind, const EReconcileError& error);

} // namespace platform::data
