/*
 * Parses a PE file from its raw bytes, without loading it as a module, and gathers facts from its
 * headers, export directory and import tables. Image holds the bytes and turns RVAs into file
 * offsets through the section headers, so the section table has to be filled before a directory
 * can be followed. ReadPeFacts walks from the DOS header over the NT headers and sections to
 * exports and imports. Each read is checked against the file's size, and a structure that does not
 * fit ends the parse with nullopt instead of a partial result.
 */
#include "testkit/pe_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct Image {
    std::vector<char> bytes;
    std::vector<IMAGE_SECTION_HEADER> sections;

    template <typename T>
    bool read(size_t offset, T* out) const {
        // The offset is compared first, so the subtraction after it cannot wrap around. An offset
        // equal to the file's size passes that test but then leaves 0 bytes for T.
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
            return false;
        // Copied rather than cast, because structures in the file need not be aligned for T.
        std::memcpy(out, bytes.data() + offset, sizeof(T));
        return true;
    }

    // Maps an RVA to its place in the file. With a section at VirtualAddress 0x1000 and
    // PointerToRawData 0x400, RVA 0x1010 lies 0x10 into the section and gives offset 0x410. An RVA
    // outside the sections gives nullopt, which includes one that points into the headers.
    std::optional<size_t> offsetOf(DWORD rva) const {
        for (const auto& s : sections) {
            DWORD span = s.SizeOfRawData > s.Misc.VirtualSize ? s.SizeOfRawData : s.Misc.VirtualSize;
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) {
                size_t off = size_t(s.PointerToRawData) + (rva - s.VirtualAddress);
                if (off < bytes.size())
                    return off;
            }
        }
        return std::nullopt;
    }

    // The search for the terminator stops at the end of the file, so a string that is cut off
    // there yields nullopt and is not read past the buffer.
    std::optional<std::string> stringAt(DWORD rva) const {
        auto off = offsetOf(rva);
        if (!off)
            return std::nullopt;
        const char* begin = bytes.data() + *off;
        const void* end = std::memchr(begin, 0, bytes.size() - *off);
        if (!end)
            return std::nullopt;
        return std::string(begin, static_cast<const char*>(end));
    }
};

}  // namespace

std::optional<PeFacts> ReadPeFacts(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return std::nullopt;
    Image img;
    img.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    IMAGE_DOS_HEADER dos;
    // e_lfanew is signed: a negative value must be refused before the cast to size_t below turns
    // it into a huge offset.
    if (!img.read(0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return std::nullopt;
    size_t nt = static_cast<size_t>(dos.e_lfanew);
    DWORD signature;
    IMAGE_FILE_HEADER file;
    if (!img.read(nt, &signature) || signature != IMAGE_NT_SIGNATURE || !img.read(nt + 4, &file))
        return std::nullopt;
    size_t opt = nt + 4 + sizeof(IMAGE_FILE_HEADER);

    PeFacts f;
    f.machine = file.Machine;
    f.characteristics = file.Characteristics;
    // The magic is the first field of both optional header layouts, so it can be read before the
    // layout is known; it then picks the structure for readOptional.
    if (!img.read(opt, &f.optionalMagic))
        return std::nullopt;
    IMAGE_DATA_DIRECTORY exportDir{}, importDir{}, relocDir{};
    // The two optional headers differ in layout but not in the fields read here.
    auto readOptional = [&](auto h) {
        // The base relocation entry has the highest index of the three used here (5, after export
        // 0 and import 1), so a count of at least 6 covers them all.
        if (!img.read(opt, &h) || h.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_BASERELOC)
            return false;
        f.subsystem = h.Subsystem;
        f.dllCharacteristics = h.DllCharacteristics;
        exportDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        importDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        relocDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
        return true;
    };
    bool known = f.optionalMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC   ? readOptional(IMAGE_OPTIONAL_HEADER32{})
                 : f.optionalMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? readOptional(IMAGE_OPTIONAL_HEADER64{})
                                                                    : false;
    if (!known)
        return std::nullopt;
    f.relocationSize = relocDir.Size;

    // The section table follows the optional header at the size the file header states, which may
    // differ from the size of the structure read above.
    size_t sec = opt + file.SizeOfOptionalHeader;
    for (WORD i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!img.read(sec + i * sizeof s, &s))
            return std::nullopt;
        img.sections.push_back(s);
    }

    if (exportDir.VirtualAddress && exportDir.Size) {
        IMAGE_EXPORT_DIRECTORY e;
        auto off = img.offsetOf(exportDir.VirtualAddress);
        if (!off || !img.read(*off, &e))
            return std::nullopt;
        auto name = img.stringAt(e.Name);
        if (!name)
            return std::nullopt;
        f.hasExportDirectory = true;
        f.exportName = *name;
        f.exportFunctions = e.NumberOfFunctions;
        f.exportNames = e.NumberOfNames;
    }

    if (importDir.VirtualAddress && importDir.Size) {
        auto off = img.offsetOf(importDir.VirtualAddress);
        if (!off)
            return std::nullopt;
        // The descriptors have no count; a null one ends them. If it is missing, the walk stops
        // with nullopt once a read runs off the file.
        for (size_t at = *off;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            IMAGE_IMPORT_DESCRIPTOR d;
            if (!img.read(at, &d))
                return std::nullopt;
            if (d.Name == 0 && d.FirstThunk == 0)
                break;
            auto name = img.stringAt(d.Name);
            if (!name)
                return std::nullopt;
            f.imports.push_back(*name);
            // The lookup table (or, without one, the address table) lists the functions.
            const DWORD table = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
            auto thunks = img.offsetOf(table);
            if (!thunks)
                return std::nullopt;
            const bool wide = f.optionalMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
            const size_t step = wide ? 8 : 4;
            for (size_t t = *thunks;; t += step) {
                // Zeroed first because a 32-bit entry fills just the low half; on little-endian
                // Windows the whole value then equals that entry.
                ULONGLONG entry = 0;
                if (wide ? !img.read(t, &entry) : !img.read(t, reinterpret_cast<DWORD*>(&entry)))
                    return std::nullopt;
                if (entry == 0)
                    break;
                // The top bit marks an import by ordinal, which has no name to read. Such
                // functions are left out of importedFunctions, though their DLL is still in
                // imports.
                const bool byOrdinal = wide ? (entry & IMAGE_ORDINAL_FLAG64) != 0 : (entry & IMAGE_ORDINAL_FLAG32) != 0;
                if (byOrdinal)
                    continue;
                auto function = img.stringAt(static_cast<DWORD>(entry) + sizeof(WORD));  // after the hint
                if (!function)
                    return std::nullopt;
                // The DLL's name is kept as the file spells it, as in "KERNEL32.dll!Sleep", so a
                // comparison has to allow for case.
                f.importedFunctions.push_back(*name + "!" + *function);
            }
        }
    }
    return f;
}
