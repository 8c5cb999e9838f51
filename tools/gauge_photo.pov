// Product shot of the three-point radius gauge shown in the window's credits area:
// a digital indicator clamped on a bar, two fixed outer probe pins at the bar's ends
// and the indicator's plunger between them, all three ending in steel balls, standing
// on a dark glossy surface in front of a dark backdrop.
//
// Self-contained (no include files, only POV-Ray's internal fonts), so it renders the
// same on any POV-Ray 3.7. Units are millimetres; +y is up, the camera looks along +z.
// make_pictures.sh renders it at twice the picture's size and scales it down.

#version 3.7;

global_settings {
  assumed_gamma 1.0
  max_trace_level 10
  ambient_light rgb 0
}

// ---------------------------------------------------------------- materials

#declare F_Chrome = finish {
  ambient 0 emission 0 diffuse 0.12
  brilliance 2
  specular 0.9 roughness 0.004
  reflection { 0.55, 0.75 metallic }
  metallic
}
#declare T_Chrome = texture {
  pigment { rgb <0.80, 0.81, 0.83> }
  finish { F_Chrome }
}
// Satin steel of the pins and the clamp: duller than chrome, fine grinding marks.
#declare T_Satin = texture {
  pigment { rgb <0.70, 0.71, 0.73> }
  finish {
    ambient 0 diffuse 0.35 brilliance 1.5
    specular 0.5 roughness 0.02
    reflection { 0.25, 0.4 metallic }
    metallic
  }
}
// Ground hardened-steel balls: mirror bright.
#declare T_Ball = texture {
  pigment { rgb <0.86, 0.87, 0.89> }
  finish {
    ambient 0 diffuse 0.08 specular 1 roughness 0.002
    reflection { 0.7, 0.85 metallic } metallic
  }
}
// Black anodised aluminium of the bar: satin, its edges catch the light.
#declare T_Bar = texture {
  pigment { rgb <0.045, 0.05, 0.06> }
  finish {
    ambient 0 diffuse 0.6 brilliance 1
    specular 0.5 roughness 0.02
    reflection { 0.05, 0.2 }
  }
}
// Dark grey plastic of the indicator's face.
#declare T_Face = texture {
  pigment { rgb <0.035, 0.037, 0.042> }
  finish {
    ambient 0 diffuse 0.5 specular 0.35 roughness 0.01
    reflection { 0.03, 0.12 }
  }
}
#declare T_Button = texture {
  pigment { rgb <0.30, 0.31, 0.33> }
  finish { ambient 0 diffuse 0.6 specular 0.25 roughness 0.03 }
}
#declare T_Print = texture {
  pigment { rgb <0.85, 0.86, 0.86> }
  finish { ambient 0 diffuse 0.6 }
}
#declare T_PrintYellow = texture {
  pigment { rgb <0.95, 0.62, 0.05> }
  finish { ambient 0 diffuse 0.6 }
}
// The liquid-crystal glass: grey-green, lit a little from inside so it reads.
#declare T_Lcd = texture {
  pigment {
    gradient y
    color_map {
      [0.0 rgb <0.46, 0.51, 0.44>]
      [1.0 rgb <0.60, 0.65, 0.56>]
    }
    scale 12 translate <0, 58, 0>
  }
  finish { ambient 0 emission 0.25 diffuse 0.6 specular 0.6 roughness 0.004 reflection 0.04 }
}
#declare T_Segment = texture {
  pigment { rgb <0.035, 0.04, 0.04> }
  finish { ambient 0 diffuse 0.5 }
}

// ---------------------------------------------------------------- LCD digits

// Seven-segment digit, origin at the centre of its cell, in the z=0 plane.
// Segments a to g, as a real display names them: a top, b upper right, c lower right,
// d bottom, e lower left, f upper left, g middle.
#declare DigitW = 4.0;
#declare DigitH = 7.4;
#declare SegT = 0.85;
#declare SegGap = 0.18;

#macro SegH(Y)
  prism {
    linear_sweep linear_spline 0, 0.05, 7,
    <-DigitW/2 + SegGap, Y>, <-DigitW/2 + SegGap + SegT/2, Y + SegT/2>,
    <DigitW/2 - SegGap - SegT/2, Y + SegT/2>, <DigitW/2 - SegGap, Y>,
    <DigitW/2 - SegGap - SegT/2, Y - SegT/2>, <-DigitW/2 + SegGap + SegT/2, Y - SegT/2>,
    <-DigitW/2 + SegGap, Y>
    rotate -90*x
  }
#end
#macro SegV(X, Y0, Y1)
  prism {
    linear_sweep linear_spline 0, 0.05, 7,
    <X, Y0 + SegGap>, <X + SegT/2, Y0 + SegGap + SegT/2>,
    <X + SegT/2, Y1 - SegGap - SegT/2>, <X, Y1 - SegGap>,
    <X - SegT/2, Y1 - SegGap - SegT/2>, <X - SegT/2, Y0 + SegGap + SegT/2>,
    <X, Y0 + SegGap>
    rotate -90*x
  }
#end

// Segment masks for 0 to 9, bits a..g from the highest.
#declare DigitSegs = array[10] {
  "1111110", "0110000", "1101101", "1111001", "0110011",
  "1011011", "1011111", "1110000", "1111111", "1111011"
}

#macro Digit(N)
  #local S = DigitSegs[N];
  union {
    #if (substr(S, 1, 1) = "1") SegH(DigitH/2) #end
    #if (substr(S, 2, 1) = "1") SegV(DigitW/2, 0, DigitH/2) #end
    #if (substr(S, 3, 1) = "1") SegV(DigitW/2, -DigitH/2, 0) #end
    #if (substr(S, 4, 1) = "1") SegH(-DigitH/2) #end
    #if (substr(S, 5, 1) = "1") SegV(-DigitW/2, -DigitH/2, 0) #end
    #if (substr(S, 6, 1) = "1") SegV(-DigitW/2, 0, DigitH/2) #end
    #if (substr(S, 7, 1) = "1") SegH(0) #end
    // Displays lean their digits a little forward.
    matrix <1, 0, 0, 0.12, 1, 0, 0, 0, 1, 0, 0, 0>
  }
#end

// The reading "0.347": four digits, the point after the first.
#declare Reading = union {
  object { Digit(0) translate <-8.0, 0, 0> }
  object { Digit(3) translate <-1.6, 0, 0> }
  object { Digit(4) translate < 3.3, 0, 0> }
  object { Digit(7) translate < 8.2, 0, 0> }
  box { <-5.3, -DigitH/2 - 0.4, -0.05>, <-4.4, -DigitH/2 + 0.5, 0> }
  texture { T_Segment }
}

// ---------------------------------------------------------------- the gauge

#declare BallR = 3.2;
#declare FloorY = -34;
#declare TipY = FloorY + BallR;          // centre of every probe ball
#declare PinX = 43;

// Outer probe pin: threaded into the bar, a collar under it, a ball at its end.
#macro ProbePin(X)
  union {
    cylinder { <X, 6, 0>, <X, TipY + 1.0, 0>, 2.4 texture { T_Satin } }
    cone { <X, TipY + 7, 0>, 2.4, <X, TipY + 1.5, 0>, 1.6 texture { T_Satin } }
    // Collar with a chamfer.
    cylinder { <X, -0.01, 0>, <X, -4.0, 0>, 4.0 texture { T_Satin } }
    cone { <X, -4.0, 0>, 4.0, <X, -5.2, 0>, 2.8 texture { T_Satin } }
    // Lock nut on top of the bar.
    intersection {
      prism { linear_sweep linear_spline 0, 3, 7,
        #for (I, 0, 5) <3.6*cos(radians(60*I)), 3.6*sin(radians(60*I))>, #end
        <3.6, 0>
      }
      sphere { <0, 1.5, 0>, 4.1 }
      translate <X, 11.99, 0>
      texture { T_Satin }
    }
    sphere { <X, TipY, 0>, BallR texture { T_Ball } }
  }
#end

#declare Bar = union {
  // Bar with softened edges.
  superellipsoid { <0.12, 0.12> scale <51, 6, 6.5> translate <0, 6, 0> }
  // Raised clamp boss in the middle, where the indicator's stem is held.
  superellipsoid { <0.2, 0.2> scale <10, 5, 8> translate <0, 15, 0> }
  texture { T_Bar }
}

// Scale marks printed white on the bar's front face.
#declare BarMarks = union {
  #for (I, -7, 7)
    #if (abs(I) > 1)
      box { <I*5 - 0.15, 8.5 - (mod(abs(I), 2) = 0 ? 2.2 : 0), -6.6>, <I*5 + 0.15, 11, -6.4> }
    #end
  #end
  pigment { rgb 0.8 }
  finish { ambient 0 diffuse 0.6 }
}

#declare ClampScrew = union {
  // Knurled thumb screw on the boss's left side (modelled on the right, mirrored).
  intersection {
    cylinder { <10, 15, 0>, <17, 15, 0>, 4.2 }
    union {
      #for (I, 0, 23)
        box { <9.9, -0.35, 3.7>, <17.1, 0.35, 4.3> rotate x*(15*I) translate <0, 15, 0> }
      #end
      cylinder { <9.9, 15, 0>, <17.1, 15, 0>, 3.95 }
    }
  }
  cylinder { <17, 15, 0>, <17.6, 15, 0>, 3.7 }
  texture { T_Satin }
  scale <-1, 1, 1>
}

// Centre plunger: guided by a sleeve under the bar, ending in a ball.
#declare Plunger = union {
  cylinder { <0, 0, 0>, <0, -7, 0>, 3.0 texture { T_Chrome } }
  cone { <0, -7, 0>, 3.0, <0, -8.5, 0>, 1.6 texture { T_Chrome } }
  cylinder { <0, -8, 0>, <0, TipY + 1, 0>, 1.5 texture { T_Chrome } }
  sphere { <0, TipY, 0>, BallR texture { T_Ball } }
}

#declare BodyY = 56;                      // centre of the indicator's round body
#declare BodyR = 28;

#declare Indicator = union {
  // Stem from the body down into the clamp boss.
  cylinder { <0, 19, 0>, <0, BodyY - BodyR + 2, 0>, 4.0 texture { T_Chrome } }
  cylinder { <0, BodyY - BodyR - 3, 0>, <0, BodyY - BodyR + 1, 0>, 5.0 texture { T_Chrome } }
  // Round case, satin.
  cylinder { <0, BodyY, -5.5>, <0, BodyY, 8>, BodyR texture { T_Satin } }
  torus { BodyR - 0.8, 0.8 rotate 90*x translate <0, BodyY, 8> texture { T_Satin } }
  // Polished bezel ring around the face.
  torus { BodyR - 1.3, 2.0 rotate 90*x translate <0, BodyY, -6> texture { T_Chrome } }
  // Face; its front is the plane z = -6.6.
  cylinder { <0, BodyY, -6.6>, <0, BodyY, -5>, BodyR - 2.6 texture { T_Face } }
  // LCD window: a raised frame with the glass set into it.
  difference {
    superellipsoid { <0.25, 0.25> scale <19, 8, 0.5> translate <0, BodyY + 7.5, -6.7> }
    box { <-17, BodyY + 1.5, -8>, <17, BodyY + 13.5, -6.9> }
    texture { T_Face }
  }
  box { <-17, BodyY + 1.5, -6.95>, <17, BodyY + 13.5, -6.6> texture { T_Lcd } }
  object { Reading translate <0.2, BodyY + 7.4, -7.0> }
  // Small "mm" flag at the display's top right.
  text { internal 2 "mm" 0.05, 0
    scale 2.3 translate <12.2, BodyY + 9.9, -7.0> texture { T_Segment } }
  // Three push buttons under the display, with their legends.
  #for (I, -1, 1)
    superellipsoid { <0.35, 0.35> scale <4.2, 2.2, 1.0> translate <I*11, BodyY - 7, -6.8> texture { T_Button } }
  #end
  text { internal 2 "ON/OFF" 0.05, 0 scale 1.9 translate <-14.6, BodyY - 12.6, -6.62> texture { T_Print } }
  text { internal 2 "ZERO" 0.05, 0 scale 1.9 translate <-2.6, BodyY - 12.6, -6.62> texture { T_Print } }
  text { internal 2 "in/mm" 0.05, 0 scale 1.9 translate <8.2, BodyY - 12.6, -6.62> texture { T_Print } }
  text { internal 2 "0.001 mm" 0.05, 0 scale 2.2 translate <-5.8, BodyY - 19.5, -6.62> texture { T_PrintYellow } }
  // Cap on top, where the plunger's upper end is guarded.
  cylinder { <0, BodyY + BodyR - 2, 0>, <0, BodyY + BodyR + 4, 0>, 3.4 texture { T_Chrome } }
  sphere { 0, 3.4 scale <1, 0.45, 1> translate <0, BodyY + BodyR + 4, 0> texture { T_Chrome } }
  // Mounting lug at the back.
  cylinder { <0, BodyY, 8>, <0, BodyY, 12>, 5 texture { T_Satin } }
}

#declare Gauge = union {
  object { Bar }
  object { BarMarks }
  object { ClampScrew }
  ProbePin(-PinX)
  ProbePin(PinX)
  object { Plunger }
  object { Indicator }
}

object { Gauge rotate y*24 }

// ---------------------------------------------------------------- studio

// Dark glossy table: catches soft reflections and the shadows.
plane {
  y, FloorY
  pigment { rgb <0.03, 0.031, 0.035> }
  finish {
    ambient 0 diffuse 0.6 specular 0.2 roughness 0.02
    reflection { 0.01, 0.2 fresnel on }
  }
  interior { ior 1.5 }
}

// Backdrop: near black, a faint pool of light behind the gauge.
plane {
  z, 260
  pigment {
    spherical
    color_map {
      [0.0 rgb <0.004, 0.004, 0.005>]
      [1.0 rgb <0.045, 0.047, 0.052>]
    }
    scale 230 translate <0, 30, 260>
  }
  finish { ambient 0 emission 1 diffuse 0 }
}

// Softboxes out of the camera's view: only the metal sees them.
#macro Softbox(P, S, R, C)
  box {
    <-S.x/2, -S.y/2, -0.5>, <S.x/2, S.y/2, 0.5>
    // Brighter in the middle, as a diffuser is.
    pigment {
      boxed
      color_map { [0 rgb C * 0.25] [0.5 rgb C] [1 rgb C * 1.2] }
      scale <S.x/2, S.y/2, 1>
    }
    rotate R translate P
    finish { ambient 0 emission 1 diffuse 0 }
    no_shadow no_image
  }
#end
Softbox(<-150, 170, -150>, <180, 180>, <40, -45, 0>, 1.6)
Softbox(< 190,  60,  -60>, <80, 200>, <0, 70, 0>, 0.7)
Softbox(<   0, 260,   20>, <260, 120>, <90, 0, 0>, 0.5)
// Left of the camera: what the turned front faces mirror.
Softbox(<-250, 50, -210>, <170, 220>, <0, -50, 0>, 0.9)
// Far behind and above: a bright line along the top faces.
Softbox(<  40, 170, 320>, <420, 160>, <-30, 0, 0>, 0.45)

// Key light: large, above left and in front, for soft shadows.
light_source {
  <-140, 190, -170>
  rgb <1.0, 0.98, 0.95> * 1.25
  area_light <60, 0, 0>, <0, 0, 60>, 5, 5
  adaptive 1
  circular orient
  fade_distance 280 fade_power 1
}
// Overhead spot: a pool of light on the table, so the shadows read.
light_source {
  <-30, 320, -40>
  rgb <1.0, 0.99, 0.97> * 0.55
  spotlight point_at <0, FloorY, 10> radius 14 falloff 30 tightness 5
  area_light <40, 0, 0>, <0, 0, 40>, 4, 4 adaptive 1 circular orient
}
// Fill from the right, no shadow of its own.
light_source { <180, 70, -120> rgb <0.85, 0.9, 1.0> * 0.28 shadowless }
// Rim light from behind, to draw the edges out of the dark.
light_source {
  <90, 150, 230>
  rgb <0.9, 0.95, 1.0> * 0.9
  area_light <40, 0, 0>, <0, 40, 0>, 3, 3 adaptive 1
}

camera {
  perspective
  location <0, 48, -245>
  look_at <0, 26, 0>
  right x * 217 / 270
  up y
  angle 33
}
