#include "classes/installer_resources.h"

// The build writes the archive and names it here; the assembler copies its
// bytes into the read-only data of this object.
#ifndef TARNHOLD_INSTALLER_ARCHIVE
#error "the build names the installer's archive in TARNHOLD_INSTALLER_ARCHIVE"
#endif

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl tarnhold_installer_archive_begin\n"
    ".hidden tarnhold_installer_archive_begin\n"
    "tarnhold_installer_archive_begin:\n"
    ".incbin \"" TARNHOLD_INSTALLER_ARCHIVE "\"\n"
    ".globl tarnhold_installer_archive_end\n"
    ".hidden tarnhold_installer_archive_end\n"
    "tarnhold_installer_archive_end:\n"
    ".popsection\n");

extern "C" __attribute__((visibility("hidden"))) const unsigned char tarnhold_installer_archive_begin[];
extern "C" __attribute__((visibility("hidden"))) const unsigned char tarnhold_installer_archive_end[];

InstallerResource GetInstallerResourceArchive() {
    InstallerResource resource;
    resource.data = tarnhold_installer_archive_begin;
    resource.size = static_cast<std::size_t>(tarnhold_installer_archive_end - tarnhold_installer_archive_begin);
    return resource;
}
