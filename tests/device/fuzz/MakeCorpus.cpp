// Writes the starting corpus of the label fuzz target: the first blocks of
// volumes of the file systems the probe knows, with labels that carry
// control characters (C0 and C1, in UTF-8 and Latin-1), and bare label
// texts. Run once by hand; the files are kept in the repository.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string folder;

struct Volume
{
	explicit Volume(size_t size) : bytes(size, '\0') {}
	void Put(size_t at, const std::string& data) { bytes.replace(at, data.size(), data); }
	void Put16(size_t at, uint16_t value) { Put(at, std::string{char(value), char(value >> 8)}); }
	void Put32(size_t at, uint32_t value)
	{
		Put16(at, uint16_t(value));
		Put16(at + 2, uint16_t(value >> 16));
	}
	void Write(const char* name) const
	{
		std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
	}
	std::string bytes;
};

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	folder = argv[1];
	const std::string c1 = "a\xc2\x9b[2Jb\xc2\x85";

	Volume ext(4096);
	ext.Put16(1024 + 56, 0xEF53);
	ext.Put32(1024 + 96, 0x40); // extents: ext4
	ext.Put(1024 + 120, c1 + "\x1b");
	ext.Write("ext4");

	Volume fat(512);
	fat.Put(0, "\xeb\x3c\x90");
	fat.Put16(11, 512);
	fat.Put(13, "\x04");
	fat.Put16(14, 1);
	fat.Put(16, "\x02");
	fat.Put16(17, 512);
	fat.Put16(19, 32768);
	fat.Put(21, "\xf8");
	fat.Put16(22, 32);
	fat.Put(38, "\x29");
	fat.Put(43, "LAB\x85\x9b"
	            "EL\x01  ");
	fat.Put(54, "FAT16   ");
	fat.Write("fat16");

	// The root folder in the first cluster (of 512 bytes) after 16 sectors.
	Volume exfat(16 * 512 + 512);
	exfat.Put(3, "EXFAT   ");
	exfat.Put32(88, 16);
	exfat.Put32(96, 2);
	exfat.Put(108, "\x09\x00");
	std::string entry = "\x83\x05";
	for (uint16_t unit :
	     {uint16_t('S'), uint16_t(0x9B), uint16_t('t'), uint16_t(0x85), uint16_t('k')})
		entry += std::string{char(unit), char(unit >> 8)};
	exfat.Put(16 * 512, entry);
	exfat.Write("exfat");

	Volume iso(32768 + 4096);
	iso.Put(32768, "\x01"
	               "CD001");
	iso.Put(32768 + 40, "DISC\xc2\x9b\x07"
	                    "                         ");
	iso.Write("iso9660");

	Volume xfs(512);
	xfs.Put(0, "XFSB");
	xfs.Put(108, "x\xc2\x80y\xc2\x9f");
	xfs.Write("xfs");

	Volume btrfs(65536 + 4096);
	btrfs.Put(65536 + 64, "_BHRfS_M");
	btrfs.Put(65536 + 299, "\xc2\x9b.hidden/../" + c1);
	btrfs.Write("btrfs");

	Volume hfs(2048);
	hfs.Put(1024, "BD");
	hfs.Put(1024 + 36, "\x07Mac\xc2\x85HD");
	hfs.Write("hfs");

	Volume luks(4096);
	luks.Put(0, std::string("LUKS\xba\xbe\x00\x02", 8));
	luks.Put(24, "secret\xc2\x9b");
	luks.Write("luks2");

	Volume text(0);
	text.bytes =
	    std::string("\x20  caf\xe9 \xc3\xa9 ") + c1 + "\xed\xa0\x80" + std::string(300, 'x');
	text.Write("label-text");
	return 0;
}
