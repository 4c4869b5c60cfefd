#pragma once

#include "platform/data/ClientDataSet.h"

namespace platform::data {

// What a screen binds its data controls and grids to: a dataset, and whether typing into a control
// may put that dataset into edit by itself (AutoEdit) or not at all (read-only sources).
class TDataSource {
public:
    explicit TDataSource(TClientDataSet* dataSet = nullptr, bool autoEdit = true)
        : DataSet(dataSet), AutoEdit(autoEdit) {}

    TClientDataSet* DataSet = nullptr;
    bool AutoEdit = true;
    bool Enabled = true;

    // Whether a control may change the current row now: the dataset is open and either already in edit
    // or insert, or in browse with AutoEdit on.
    bool CanModify() const {
        if (!Enabled || !DataSet || !DataSet->Active())
            return false;
        return DataSet->State() != TDataSetState::dsBrowse || AutoEdit;
    }
    // Puts the dataset into edit when it is browsing and AutoEdit allows it; raises when it may not be
    // changed.
    void Edit() {
        if (!CanModify())
            throw EDatabaseError(QStringLiteral("%1: the data cannot be changed here")
                                     .arg(DataSet ? DataSet->Name : QStringLiteral("?")));
        if (DataSet->State() == TDataSetState::dsBrowse)
            DataSet->Edit();
    }
};

} // namespace platform::data
