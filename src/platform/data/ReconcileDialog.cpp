/*
 * Keeps one process-wide reconcile dialog in a function-local static; installing swaps it in and
 * returns the previous one, and asking answers raAbort whenever none is set.
 */
#include "platform/data/ReconcileDialog.h"

#include <utility>

namespace platform::data {

namespace {
ReconcileDialog& installed() {
    static ReconcileDialog dialog;
    return dialog;
}
} // namespace

ReconcileDialog installReconcileDialog(ReconcileDialog dialog) {
    return std::exchange(installed(), std::move(dialog));
}

TReconcileAction askReconcileAction(TClientDataSet& dataSet, TUpdateKind updateKind, const EReconcileError& error) {
    return installed() ? installed()(dataSet, updateKind, error) : TReconcileAction::raAbort;
}

} // namespace platform::data
