// A program that a test launches as a desktop application: it writes its
// arguments, one per line, to the file named by its first argument.
#include <cstdio>

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	FILE* out = fopen(argv[1], "w");
	if (out == nullptr)
		return 1;
	for (int i = 2; i < argc; i++)
		fprintf(out, "%s\n", argv[i]);
	fclose(out);
	return 0;
}
