#pragma once

// The datasets of table IMG. Its chains come with the image store.
class TdmImagens {
public:
    TdmImagens() = default;
    TdmImagens(const TdmImagens&) = delete;
    TdmImagens& operator=(const TdmImagens&) = delete;
};

extern TdmImagens* dmImagens;
