; testgame.s: a small 6502 program of our own that stands in for the arcade game when the
; arcade server is tested. It runs on MAME's emulation of the real board (memory map,
; inputs, NMI, watchdog, vector RAM) and behaves like the game where the server and the bot
; look: one frame per 4 NMIs, display lists built alternately in the two halves of vector
; RAM with word 0 flipped between 0xE001 and 0xE201, the vector generator started once per
; frame, objects written as the arcade writes them, a score, reserve ships, coins, the
; 1 player start, a game that ends and a game over.
;
; It never waits for the vector generator to finish: without the machine's own state PROM
; it never reports done.
;
; Every list starts with four marker positions (LABS instructions at y = 0..3 that draw
; nothing) so that a test can see what the program saw in this frame:
;   y = 0: x = the switches read this frame, bit 0 hyperspace (0x2003), 1 fire (0x2004),
;          2 thrust (0x2405), 3 rotate right (0x2406), 4 rotate left (0x2407),
;          5 coin 1 (0x2400), 6 1 player start (0x2403)
;   y = 1: x = frame number modulo 1024 (0 for the list built at reset)
;   y = 2: x = frames into the current phase modulo 1024
;   y = 3: x = phase (0 attract, 1 game, 2 game over, 3 initials entry) + 4 * credits
;          + 64 * (games mod 16)
; After the list's HALT the rest of the half's first 256 bytes is zero, and the rest of
; vector RAM stays as cleared at reset, so every list is predictable byte for byte.
;
; Rules, once per frame, after reading the switches:
;   a coin press (switch newly down) adds a credit, up to 15;
;   attract: a 1 player start press with a credit takes it and starts a game (score 0,
;            3 ships);
;   game:    rotate left turns the ship by +3 (256 per turn), rotate right by -3; every
;            frame with fire down scores 10; a ship is lost at frames 200 and 400 of the
;            game, and at frame 600 the last one: game over;
;   game over: 64 frames, then attract.
;
; Variants, chosen when assembling (ca65 -D NAME=VALUE), imitate what the arcade game does
; and a plain program would not:
;   POINTS=n          tens scored per frame with fire down, in BCD (default 1: 10 points;
;                     38 = $26: 260 points)
;   LATE_CLEAR=1      a new game's score is cleared one frame after its ships appear, so
;                     the first frame of a game still shows the last game's score
;   INITIALS=n        after the game over, n frames of an initials entry (phase 3) that
;                     ignores the start; then attract
;   NO_START=1        the 1 player start is ignored: no game ever begins (coins still count)

.ifndef POINTS
POINTS = $01
.endif
.ifndef LATE_CLEAR
LATE_CLEAR = 0
.endif
.ifndef INITIALS
INITIALS = 0
.endif
.ifndef NO_START
NO_START = 0
.endif

GAME_FRAMES  = 600
LOSS_1       = 200
LOSS_2       = 400
OVER_FRAMES  = 64

PHASE_ATTRACT = 0
PHASE_GAME    = 1
PHASE_OVER    = 2
PHASE_INITIALS = 3

SW_FIRE  = $02
SW_RIGHT = $08
SW_LEFT  = $10
SW_COIN  = $20
SW_START = $40

DVG_GO    = $3000
WATCHDOG  = $3400
VRAM      = $4000
HALF_A    = $4002        ; word 0x001
HALF_B    = $4402        ; word 0x201

.segment "ZEROPAGE"
nmis:    .res 1          ; NMIs counted by the handler
tick:    .res 1          ; set by every 4th NMI, cleared by the frame loop
frame:   .res 2          ; frames since reset
gframe:  .res 2          ; frames into the current phase
phase:   .res 1
credits: .res 1
games:   .res 1
score:   .res 2          ; BCD, in tens: score+1 holds the high two digits
lives:   .res 1
sw:      .res 1          ; switches read this frame
prevsw:  .res 1
jump:    .res 1          ; high byte of word 0: 0xE0 (half A) or 0xE2 (half B)
ptr:     .res 2          ; start of the half being written
val:     .res 2          ; a word being put together
index:   .res 1
high:    .res 1          ; high byte of a word from a table
heading: .res 1          ; 256 per turn, 0 = right, counter-clockwise; kept from game to game
flipx:   .res 1          ; 0x04 to mirror the outline's x, in the high byte of a vector word
flipy:   .res 1

.segment "CODE"

reset:
        cld
        ldx #$FF
        txs
        sta WATCHDOG
        lda #0
        tax
@ram:   sta $00,x
        sta $0100,x
        sta $0200,x
        sta $0300,x
        inx
        bne @ram
        ; clear all of vector RAM
        lda #<VRAM
        sta ptr
        lda #>VRAM
        sta ptr+1
        ldx #8
        lda #0
        tay
@vram:  sta (ptr),y
        iny
        bne @vram
        inc ptr+1
        dex
        bne @vram
        sta WATCHDOG
        ; word 0 names half B, so the first list goes into half A
        lda #$01
        sta VRAM
        lda #$E2
        sta jump
        sta VRAM+1
        jsr build

loop:   lda tick
        beq loop
        lda #0
        sta tick
        ; show the list finished last frame and start the vector generator on it
        lda jump
        eor #$02
        sta jump
        sta VRAM+1
        sta DVG_GO
        sta WATCHDOG
        inc frame
        bne :+
        inc frame+1
:       jsr build
        jmp loop

nmi:    pha
        inc nmis
        lda nmis
        and #$03
        bne :+
        inc tick
:       pla
        rti

; Reads one switch (bit 7 of the byte at the address) into the low end of sw.
.macro SWITCH address
        lda address
        asl a
        rol sw
.endmacro

; Puts the constant word into the list.
.macro EMIT word
        lda #<(word)
        ldx #>(word)
        jsr emit
.endmacro

; LABS at (x in val, y constant) with scale g.
.macro LABS_VAL ycoord, g
        EMIT $A000 | (ycoord)
        lda val+1
        and #$03
        ora #(g) << 4
        tax
        lda val
        jsr emit
.endmacro

build:
        lda #0
        sta sw
        SWITCH $2403            ; 1 player start -> bit 6
        SWITCH $2400            ; coin 1         -> bit 5
        SWITCH $2407            ; rotate left    -> bit 4
        SWITCH $2406            ; rotate right   -> bit 3
        SWITCH $2405            ; thrust         -> bit 2
        SWITCH $2004            ; fire           -> bit 1
        SWITCH $2003            ; hyperspace     -> bit 0
        jsr rules
        lda sw
        sta prevsw

        ; the half that word 0 does not name
        lda jump
        cmp #$E0
        beq :+
        lda #<HALF_A
        ldx #>HALF_A
        bne :++
:       lda #<HALF_B
        ldx #>HALF_B
:       sta ptr
        stx ptr+1
        ldy #0

        ; markers
        lda sw
        sta val
        lda #0
        sta val+1
        LABS_VAL 0, 0
        lda frame
        sta val
        lda frame+1
        sta val+1
        LABS_VAL 1, 0
        lda gframe
        sta val
        lda gframe+1
        sta val+1
        LABS_VAL 2, 0
        lda credits
        asl a
        asl a
        ora phase
        sta val
        lda games
        and #$0F
        lsr a
        lsr a
        sta val+1
        lda games
        ror a                   ; bits 1..0 of games into bits 7..6 of val
        ror a
        ror a
        and #$C0
        ora val
        sta val
        LABS_VAL 3, 0

        lda phase
        cmp #PHASE_GAME
        bne rocks
        jsr drawShot
        jsr drawSaucer
        jsr drawShip
rocks:  ldx #0
@rock:  stx index
        jsr drawRock
        ldx index
        inx
        cpx #4
        bne @rock

        EMIT $C852              ; copyright line
        jsr drawScore
        lda phase
        cmp #PHASE_GAME
        bne :+
        jsr drawLives
:       EMIT $A000 | 508        ; beam parked at the centre
        EMIT $1000 | 508
        EMIT $B0B0              ; HALT
        lda #0
@clear: sta (ptr),y
        iny
        bne @clear
        rts

; A = low byte, X = high byte, at (ptr),y; y advances by 2.
emit:   sta (ptr),y
        iny
        txa
        sta (ptr),y
        iny
        rts

rules:
        ; a coin press adds a credit
        lda prevsw
        eor #$FF
        and sw
        sta val                 ; switches newly down
        and #SW_COIN
        beq :+
        lda credits
        cmp #15
        beq :+
        inc credits
:       inc gframe
        bne :+
        inc gframe+1
:       lda phase
        cmp #PHASE_GAME
        bne :+
        jmp inGame
:       cmp #PHASE_OVER
        bne :+
        jmp over
:       cmp #PHASE_INITIALS
        bne :+
        jmp initials
:       ; attract: a start press with a credit starts a game
.if NO_START
        rts
.endif
        lda val
        and #SW_START
        beq done
        lda credits
        beq done
        dec credits
        lda #PHASE_GAME
        sta phase
        lda #0
        sta gframe
        sta gframe+1
.if !LATE_CLEAR
        sta score
        sta score+1
.endif
        lda #3
        sta lives
        inc games
done:   rts

inGame:
.if LATE_CLEAR
        lda gframe+1
        bne :+
        lda gframe
        cmp #1
        bne :+
        lda #0
        sta score
        sta score+1
:
.endif
        lda sw
        and #SW_LEFT
        beq :+
        clc
        lda heading
        adc #3
        sta heading
:       lda sw
        and #SW_RIGHT
        beq :+
        sec
        lda heading
        sbc #3
        sta heading
:       lda sw
        and #SW_FIRE
        beq :+
        sed
        clc
        lda score
        adc #POINTS
        sta score
        lda score+1
        adc #0
        sta score+1
        cld
:       lda gframe+1
        cmp #>LOSS_1
        bne :+
        lda gframe
        cmp #<LOSS_1
        beq lose
:       lda gframe+1
        cmp #>LOSS_2
        bne :+
        lda gframe
        cmp #<LOSS_2
        beq lose
:       lda gframe+1
        cmp #>GAME_FRAMES
        bne done
        lda gframe
        cmp #<GAME_FRAMES
        bne done
        lda #0
        sta lives
        sta gframe
        sta gframe+1
        lda #PHASE_OVER
        sta phase
        rts
lose:   dec lives
        rts

over:   lda gframe+1
        bne done
        lda gframe
        cmp #OVER_FRAMES
        bne done
.if INITIALS
        lda #PHASE_INITIALS
.else
        lda #PHASE_ATTRACT
.endif
        sta phase
        lda #0
        sta gframe
        sta gframe+1
        rts

initials:
        lda gframe+1
        cmp #>INITIALS
        bne :+
        lda gframe
        cmp #<INITIALS
        bne :+
        lda #PHASE_ATTRACT
        sta phase
        lda #0
        sta gframe
        sta gframe+1
:       rts

; A shot ahead of the ship while fire is down: LABS (scale 0), spot kill, a zero-length
; brightness-15 vector. x = 530 + (frame mod 256), y = 512.
drawShot:
        lda sw
        and #SW_FIRE
        beq @none
        clc
        lda frame
        adc #<530
        sta val
        lda #>530
        adc #0
        sta val+1
        LABS_VAL 512, 0
        EMIT $7000
        EMIT $0000
        EMIT $7000
        EMIT $F000
@none:  rts

; The large saucer: LABS (scale 15), spot kill (opcode 8), JSRL 0x929.
; x = 2 * frame modulo 1024, y = 650.
drawSaucer:
        lda frame
        asl a
        sta val
        lda frame+1
        rol a
        sta val+1
        LABS_VAL 650, 15
        EMIT $8000
        EMIT $0000
        EMIT $C929
        rts

; The ship at the centre, written inline as the arcade writes it: LABS (scale 14), spot
; kill (opcode 9), a dark move, then five strokes of which the two nose edges are opcode-6
; vectors of brightness 12. The nose edges follow the heading as the arcade's outlines do
; (17 shapes for one quadrant, the others by flipping signs, "-0" included); the other
; strokes keep the outline of heading 0, which no reader of the list relies on.
drawShip:
        lda #0
        sta flipx
        sta flipy
        lda heading
        cmp #128
        bcc @upper
        lda #0
        sec
        sbc heading             ; 256 - heading
        ldx #$04
        stx flipy
@upper: cmp #64
        bcc @fold
        sta high
        lda #128
        sec
        sbc high                ; 128 - a
        ldx #$04
        stx flipx
@fold:  lsr a                   ; shape 0..16, 8 bytes each
        lsr a
        asl a
        asl a
        asl a
        sta index
        EMIT $A000 | 512
        EMIT $E000 | 512
        EMIT $9000
        EMIT $0000
        EMIT $F60F              ; dark (-6,-4)
        EMIT $FAC8              ; (0,+8)
        EMIT $F9CD              ; (-4,+4)
        jsr noseY               ; heading 0: (+24,-8)
        jsr noseX
        jsr noseY               ; heading 0: (-24,-8)
        jsr noseX
        EMIT $F9C9              ; (+4,+4)
        rts

noseY:  ldx index
        lda noseTable+1,x
        eor flipy
        jmp nose
noseX:  ldx index
        lda noseTable+1,x
        eor flipx
nose:   sta high
        lda noseTable,x
        ldx high
        inc index
        inc index
        jmp emit

; The two nose edges of the 17 outlines of one quadrant, headings 0, 4, .. 64: the
; strokes of heading 0 turned and rounded to 1/4 screen unit (8 units of opcode 6 at
; scale 14), as (dy word, dx word) pairs.
noseTable:
        .word $6500, $C300, $6500, $C700   ; dir  0: (768,-256) (-768,-256)
        .word $64B0, $C318, $6548, $C6E0   ; dir  4: (792,-176) (-736,-328)
        .word $6468, $C320, $6590, $C6C0   ; dir  8: (800,-104) (-704,-400)
        .word $6418, $C328, $65D0, $C698   ; dir 12: (808,-24) (-664,-464)
        .word $6038, $C328, $6610, $C660   ; dir 16: (808,56) (-608,-528)
        .word $6088, $C320, $6648, $C630   ; dir 20: (800,136) (-560,-584)
        .word $60D8, $C310, $6680, $C5F0   ; dir 24: (784,216) (-496,-640)
        .word $6120, $C2F8, $66B0, $C5B0   ; dir 28: (760,288) (-432,-688)
        .word $6168, $C2D8, $66D8, $C568   ; dir 32: (728,360) (-360,-728)
        .word $61B0, $C2B0, $66F8, $C520   ; dir 36: (688,432) (-288,-760)
        .word $61F0, $C280, $6710, $C4D8   ; dir 40: (640,496) (-216,-784)
        .word $6230, $C248, $6720, $C488   ; dir 44: (584,560) (-136,-800)
        .word $6260, $C210, $6728, $C438   ; dir 48: (528,608) (-56,-808)
        .word $6298, $C1D0, $6728, $C018   ; dir 52: (464,664) (24,-808)
        .word $62C0, $C190, $6720, $C068   ; dir 56: (400,704) (104,-800)
        .word $62E0, $C148, $6718, $C0B0   ; dir 60: (328,736) (176,-792)
        .word $6300, $C100, $6700, $C100   ; dir 64: (256,768) (256,-768)

; Rock number index: x = base + frame modulo 1024, its own y, scale and shape; a LABS,
; a spot kill whose opcode makes scale + opcode = 7, and the JSRL of the shape.
drawRock:
        ldx index
        clc
        lda frame
        adc rockBaseLo,x
        sta val
        lda frame+1
        adc rockBaseHi,x
        sta val+1
        lda rockYHi,x
        ora #$A0
        sta high
        lda rockYLo,x
        ldx high
        jsr emit
        ldx index
        lda val+1
        and #$03
        ora rockScale,x
        sta high
        lda val
        ldx high
        jsr emit
        ldx index
        lda rockSpot,x
        tax
        lda #0
        jsr emit
        EMIT $0000
        ldx index
        lda rockShapeHi,x
        sta high
        lda rockShapeLo,x
        ldx high
        jmp emit

rockBaseLo:  .byte <100, <350, <600, <850
rockBaseHi:  .byte >100, >350, >600, >850
rockYLo:     .byte <200, <300, <750, <820
rockYHi:     .byte >200, >300, >750, >820
rockScale:   .byte $00, $F0, $E0, $00          ; scale in the high nibble
rockSpot:    .byte $70, $80, $90, $70          ; spot kill opcode: 7 - scale
rockShapeLo: .byte $F3, $FF, $0D, $1A
rockShapeHi: .byte $C8, $C8, $C9, $C9

; The score at (100,876), scale 1: a dark zero vector of opcode 7, then five characters:
; four stored digits with leading zeros as spaces (the last always shown) and a "0".
drawScore:
        EMIT $A000 | 876
        EMIT $1000 | 100
        EMIT $7000
        EMIT $0000
        lda #0
        sta index               ; becomes 1 at the first digit shown
        lda score+1
        lsr a
        lsr a
        lsr a
        lsr a
        jsr digit
        lda score+1
        and #$0F
        jsr digit
        lda score
        lsr a
        lsr a
        lsr a
        lsr a
        jsr digit
        lda score
        and #$0F
        ora #$10                ; always shown
        jsr digit
        lda #$10
        jmp digit

; A = digit, plus 0x10 to show a zero anyway.
digit:  tax
        beq @blank
        lda #1
        sta index
@show:  txa
        and #$0F
        tax
        lda digitLo,x
        pha
        lda digitHi,x
        tax
        pla
        jmp emit
@blank: lda index
        bne @show
        EMIT $CB2C              ; space
        rts

digitLo: .byte <$CADD, <$CB2E, <$CB32, <$CB3A, <$CB41, <$CB48, <$CB4F, <$CB56, <$CB5B, <$CB63
digitHi: .byte >$CADD, >$CB2E, >$CB32, >$CB3A, >$CB41, >$CB48, >$CB4F, >$CB56, >$CB5B, >$CB63

; Reserve ships at (160,852), scale 14: one icon per ship left; nothing without ships.
drawLives:
        lda lives
        beq @none
        EMIT $A000 | 852
        EMIT $E000 | 160
        ldx lives
@icon:  stx index
        EMIT $CA6D
        ldx index
        dex
        bne @icon
@none:  rts

.segment "VECTORS"
        .word nmi, reset, reset

.segment "VECROM"
        .word $D000             ; the vector ROM holds nothing of the game's: one RTSL

.segment "STATE"
        .byte 0
