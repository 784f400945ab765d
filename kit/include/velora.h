/* The kit's program interface (the part the samples use). Programs are built with -DVLPIP. */
#ifndef VELORA_H
#define VELORA_H

typedef int VLHandle;

/* Plays data resource `index` (a sound) once. */
int vlPlaySound(VLHandle index);
/* The screen size of the device the program runs on. */
int vlScreenWidth(void);
int vlScreenHeight(void);

#endif
