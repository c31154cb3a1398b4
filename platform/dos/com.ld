/* A .COM image: one segment, loaded at offset 100h behind the PSP.  The
   stack follows the .bss, and the heap the stack; the start-up keeps the
   memory up to the end of the heap and hands the rest back to DOS.
   HEAP_SIZE and STACK_SIZE are given per program on the command line.
   The ELF output is turned into the flat image by objcopy. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    psp = 0;
    . = 0x100;
    .text : { KEEP(*(.com_entry)) *(.text .text.*) }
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
    __heap_size = HEAP_SIZE;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.rel*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run: the programs must have none")
/* startup_heap_max (platform/dos/services.cpp) is the most the start-up
   adds to the heap: the words of a 127-byte command line, its copy and a
   redirected output's buffer.  The block size is formed from a 16-bit
   offset, so the heap must end inside the segment. */
ASSERT(__heap_start + HEAP_SIZE + startup_heap_max <= 0xFFF0, "image, heap and stack do not fit one segment")
