#pragma once

// The invoice data module. Its datasets come with the invoice calculations.
class TdmNota {
public:
    TdmNota() = default;
    TdmNota(const TdmNota&) = delete;
    TdmNota& operator=(const TdmNota&) = delete;
};

extern TdmNota* dmNota;
