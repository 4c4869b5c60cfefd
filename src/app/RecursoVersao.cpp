#include "platform/system/VersionResource.h"

// The executable's version resource: the section that platform::system::ReadFixedFileInfo reads
// (versionInfoSectionName), with the project's version.
[[gnu::used, gnu::section(".versioninfo")]] extern const platform::system::TVersionInfoBlock pixadroVersionInfo =
    platform::system::MakeVersionInfo(PIXADRO_VERSAO_PARTES);
