#pragma once

// The search data module. Its datasets come with the search screens.
class TdmPesquisa {
public:
    TdmPesquisa() = default;
    TdmPesquisa(const TdmPesquisa&) = delete;
    TdmPesquisa& operator=(const TdmPesquisa&) = delete;
};

extern TdmPesquisa* dmPesquisa;
