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
    .text : {
        KEEP(*(.com_entry))
        *(.resident .resident.*)
        __resident_code_end = .;
        *(.text .text.*)
        __text_end = .;
    }

    /* BATRUN's last act (resident_exec in start.S) keeps only the PSP and
       the image up to here, and runs its child in all the rest of memory.
       Its storage lies over code that is dead by then: the bytes that
       standard output still holds (the prompt at most) over the start-up
       check at 100h, and behind the resident code the program path (as
       long as DOS takes one) and a stack for EXEC and for the
       critical-error handlers that may run on it. */
    resident_held = 0x100;
    resident_held_size = 64;
    resident_held_length = resident_held + resident_held_size;
    resident_path = ALIGN(__resident_code_end, 2);
    resident_path_size = 80;
    resident_stack_top = resident_path + resident_path_size + 160;
    resident_paragraphs = (resident_stack_top + 15) / 16;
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
ASSERT(resident_held_length + 2 <= precheck_end, "the held output must lie over the start-up check")
ASSERT(resident_stack_top <= __text_end, "the resident storage must lie over code")
