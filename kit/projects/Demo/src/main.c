/* The sample application: the kit's build compiles it for every device the project selects. */

int main(void)
{
    return 0;
}
