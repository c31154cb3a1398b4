/* A .COM image for GNU ld: one segment, loaded at offset 100h behind the
   PSP.  start.asm's entry and the part that BATRUN keeps while its child
   runs come first; the stack follows the .bss, and the heap the stack.
   The start-up keeps the memory up to the end of the heap and hands the
   rest back to DOS.  STACK_SIZE is given per program on the command line.
   The ELF output is turned into the flat image by objcopy. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    psp = 0;
    . = 0x100;
    .text : {
        KEEP(*(.com_entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    . = ALIGN(2);
    __bss_start = .;
    .bss : { *(.bss .bss.* COMMON) }
    . = ALIGN(2);
    __bss_end = .;
    . = ALIGN(16);
    . = . + STACK_SIZE;
    __stack_top = .;
    __heap_start = .;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run: the programs must have none")
