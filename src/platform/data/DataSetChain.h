#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Provider.h"
#include "platform/data/SqlQuery.h"

namespace platform::data {

// A query, its provider and the client dataset over them: the usual way a data
// module reaches a table. With allowCommandText the client may run texts of its own.
struct TDataSetChain {
    TDataSetChain(TSQLConnection* connection, const QString& name, const QString& sql = {},
                  bool allowCommandText = false)
        : qry(connection), dsp(&qry), cds(QStringLiteral("cds") + name) {
        define(sql, allowCommandText);
    }
    TDataSetChain(const TDataSetChain&) = delete;
    TDataSetChain& operator=(const TDataSetChain&) = delete;

    TSQLQuery qry;
    TDataSetProvider dsp;
    TClientDataSet cds;

    // Gives a chain made with its name alone its text and, with allowCommandText, lets the client run texts of
    // its own: the chain is then the same as one made with them (the client dataset takes the text's
    // parameters). Meant for a chain whose client dataset has no parameters yet.
    void define(const QString& sql, bool allowCommandText = false) {
        if (!sql.isEmpty())
            qry.SetSQL(sql);
        if (allowCommandText)
            dsp.Options |= poAllowCommandText;
        cds.SetProvider(&dsp);
    }
};

} // namespace platform::data
