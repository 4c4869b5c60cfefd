#pragma once

// The registry maintenance modules. Their datasets come with registry maintenance.
class TdmCadastro {
public:
    TdmCadastro() = default;
    TdmCadastro(const TdmCadastro&) = delete;
    TdmCadastro& operator=(const TdmCadastro&) = delete;
};

class TdmCadastroGeral {
public:
    TdmCadastroGeral() = default;
    TdmCadastroGeral(const TdmCadastroGeral&) = delete;
    TdmCadastroGeral& operator=(const TdmCadastroGeral&) = delete;
};

extern TdmCadastro* dmCadastro;
extern TdmCadastroGeral* dmCadastroGeral;
