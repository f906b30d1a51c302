// A program that a test launches as a desktop application: it writes its
// arguments, one per line, to the file named by its first argument. The file
// appears whole (written aside, then renamed), so a test that sees it may
// read it at once.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	std::string part = std::string(argv[1]) + ".part";
	FILE* out = fopen(part.c_str(), "w");
	if (out == nullptr)
		return 1;
	for (int i = 2; i < argc; i++)
		fprintf(out, "%s\n", argv[i]);
	if (fclose(out) != 0 || rename(part.c_str(), argv[1]) != 0)
		return 1;
	return 0;
}
