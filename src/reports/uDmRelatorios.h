#pragma once

// The report data module. Its datasets come with the reports.
class TdmRelatorios {
public:
    TdmRelatorios() = default;
    TdmRelatorios(const TdmRelatorios&) = delete;
    TdmRelatorios& operator=(const TdmRelatorios&) = delete;
};

extern TdmRelatorios* dmRelatorios;
