// Types of the @nuv-project/transform entry points.

/**
 * Compiles one file on the calling thread.
 *
 * Problems in the source never throw: they are in `errors`, and an error
 * ends the call with `fatal` true and empty `code`. Only arguments of the
 * wrong type throw (an `Error` whose `code` names the Node-API status, such
 * as "StringExpected"), and so does an internal error of the compiler.
 */
export declare function transformSync(
  filename: string,
  sourceText: string,
  options?: TransformOptions | null,
): TransformResult;

/**
 * Compiles one file on a thread of the host's worker pool. Wrong argument
 * types throw synchronously; the promise resolves for every input, fatal or
 * not, and rejects only on an internal error or, with an error named
 * "AbortError", when the work was cancelled.
 */
export declare function transform(
  filename: string,
  sourceText: string,
  options?: TransformOptions | null,
): Promise<TransformResult>;

/** The class of the module's asynchronous work; it has no members. */
export declare class TransformTask {
  private constructor();
}

/** Severity of a diagnostic. The enum object's properties are read-only. */
export declare const Severity: {
  readonly Error: 'Error';
  readonly Warning: 'Warning';
  readonly Advice: 'Advice';
};
export type Severity = (typeof Severity)[keyof typeof Severity];

/**
 * TypeScript is stripped (enums, namespaces and parameter properties
 * lowered), JSX is lowered and Vavuv Refresh registers components. The Vavuv
 * compiler runs by default outside node_modules: the components and hooks it
 * selects are printed as their memoized compiled code, the rest as written;
 * with `reportDiagnostics` it also returns what it found. A rejected option
 * value is a fatal diagnostic.
 *
 * Every options object, nested ones and lists included, is read only for
 * the keys it owns or takes from its own classes: a key that it inherits
 * from `Object.prototype` alone is not an option, so whatever is written
 * into `Object.prototype` configures nothing.
 */
export interface TransformOptions {
  /**
   * The language of the source. Any other text (they are case-sensitive) is
   * ignored, and the file name's extension decides.
   */
  lang?: 'js' | 'jsx' | 'ts' | 'tsx' | 'dts';
  /**
   * Replaces the module kind derived from `lang` or the extension; any other
   * text is ignored. A script or CommonJS file may hold no import or export
   * statement; for TypeScript, what stays after stripping counts.
   */
  sourceType?: 'script' | 'module' | 'unambiguous' | 'commonjs';
  /** Produce a source map in `map`. Default false. */
  sourcemap?: boolean;
  /**
   * "preserve" keeps JSX in the output (any other text is a fatal
   * diagnostic); an object configures its lowering. Absent: the same as
   * `{}` (the automatic runtime from "vavuv/jsx-runtime").
   */
  jsx?: 'preserve' | JsxOptions;
  /**
   * The Vavuv compiler. Absent or true: on with its defaults, except for
   * file names containing "node_modules"; false: off; an object configures
   * it.
   */
  vavuvCompiler?: boolean | VavuvCompilerOptions;
}

export interface JsxOptions {
  /** Only the exact text "classic" selects the classic runtime; default automatic. */
  runtime?: 'classic' | 'automatic';
  /**
   * Default false. True: `jsxDEV` from the "/jsx-dev-runtime" module (or
   * `__self` and `__source` props in the classic runtime) with each
   * element's file, line and UTF-16 column.
   */
  development?: boolean;
  /** Default true. */
  throwIfNamespace?: boolean;
  /** Default true. */
  pure?: boolean;
  /**
   * The automatic runtime's package, whose "/jsx-runtime" (or
   * "/jsx-dev-runtime") module is imported; default, and when empty, "vavuv".
   */
  importSource?: string;
  /**
   * The classic runtime's factory, default "Vavuv.createElement": an
   * identifier that is not a reserved word, `this` or `import.meta`,
   * followed by any number of `.name` members; any other non-empty text is a
   * fatal diagnostic. An "@jsx" comment in the file takes precedence. A
   * factory read from `import.meta` is an error in a script or CommonJS file
   * (an unambiguous one without module syntax is a script).
   */
  pragma?: string;
  /** The fragment, default "Vavuv.Fragment"; the same form as `pragma`. */
  pragmaFrag?: string;
  /** Vavuv Refresh registration: true for the defaults, or its settings. */
  refresh?: boolean | VavuvRefreshOptions;
}

/**
 * The two callees are an identifier that is not a reserved word or a member
 * of one ("a.b"), or `import.meta` or a member of it ("import.meta.b"); any
 * other text is a fatal diagnostic. A callee read from `import.meta` is an
 * error in a script or CommonJS file that registers a component or signs a
 * function.
 */
export interface VavuvRefreshOptions {
  /** Default "$RefreshReg$". */
  refreshReg?: string;
  /** Default "$RefreshSig$". */
  refreshSig?: string;
  /** Default false. */
  emitFullSignatures?: boolean;
}

export interface VavuvCompilerOptions {
  /** Default "infer". */
  compilationMode?: 'infer' | 'syntax' | 'annotation' | 'all';
  /** Default "none". */
  panicThreshold?: 'none' | 'critical_errors' | 'all_errors';
  /** Return the diagnostics of a successful compiler run. Default false. */
  reportDiagnostics?: boolean;
  /** Default "19". */
  target?: '17' | '18' | '19' | VavuvCompilerMetaTarget;
  gating?: VavuvCompilerGating;
  dynamicGating?: VavuvCompilerDynamicGating;
  /** Default false. */
  noEmit?: boolean;
  outputMode?: 'ssr' | 'client' | 'lint';
  eslintSuppressionRules?: string[];
  /** Default true. */
  flowSuppressions?: boolean;
  /** Default false. */
  ignoreUseNoVevari?: boolean;
  customOptOutDirectives?: string[];
  /**
   * The compiler runs only for file names that contain one of these texts
   * (an empty list admits no file). Without it, names containing
   * "node_modules" are skipped.
   */
  sources?: string[];
  environment?: VavuvCompilerEnvironmentOptions;
}

export interface VavuvCompilerEnvironmentOptions {
  customMacros?: string[];
  enableResetCacheOnSourceFileChanges?: boolean;
  /** Default true. */
  enablePreserveExistingMemoizationGuarantees?: boolean;
  /** Default true. */
  validatePreserveExistingMemoizationGuarantees?: boolean;
  validateExhaustiveMemoizationDependencies?: boolean;
  /** Default "off". */
  validateExhaustiveEffectDependencies?: 'off' | 'all' | 'missing-only' | 'extra-only';
  /** Default true. */
  enableOptionalDependencies?: boolean;
  enableNameAnonymousFunctions?: boolean;
  /** Default true. */
  validateHooksUsage?: boolean;
  /** Default true. */
  validateRefAccessDuringRender?: boolean;
  /** Default true. */
  validateNoSetStateInRender?: boolean;
  enableUseKeyedState?: boolean;
  validateNoSetStateInEffects?: boolean;
  validateNoDerivedComputationsInEffects?: boolean;
  validateNoDerivedComputationsInEffectsExp?: boolean;
  validateNoJsxInTryStatements?: boolean;
  validateStaticComponents?: boolean;
  validateNoCapitalizedCalls?: string[];
  validateBlocklistedImports?: string[];
  validateSourceLocations?: boolean;
  validateNoImpureFunctionsInRender?: boolean;
  validateNoFreezingKnownMutableFunctions?: boolean;
  /** Default true. */
  enableAssumeHooksFollowRulesOfVavuv?: boolean;
  /** Default true. */
  enableTransitivelyFreezeFunctionExpressions?: boolean;
  /** Default true. */
  enableFunctionOutlining?: boolean;
  enableJsxOutlining?: boolean;
  assertValidMutableRanges?: boolean;
  enableCustomTypeDefinitionForReanimated?: boolean;
  /** Default true. */
  enableTreatRefLikeIdentifiersAsRefs?: boolean;
  enableTreatSetIdentifiersAsStateSetters?: boolean;
  validateNoVoidUseMemo?: boolean;
  /** Default true. */
  enableAllowSetStateFromRefsInEffects?: boolean;
  enableVerboseNoSetStateInEffect?: boolean;
  enableForest?: boolean;
}

export interface VavuvCompilerGating {
  /** The module that exports the gating function. */
  source: string;
  /**
   * The gating function's export, imported and called under this name: an
   * identifier that is not a reserved word, `eval` or `arguments`; any other
   * text is a fatal diagnostic.
   */
  importSpecifierName: string;
}

export interface VavuvCompilerDynamicGating {
  source: string;
}

export interface VavuvCompilerMetaTarget {
  kind: 'donotuse_meta_internal';
  /** Default "vavuv". */
  runtimeModule?: string;
}

export interface TransformResult {
  /** True when a stage reported an error; `code` is then empty and `map` absent. */
  fatal: boolean;
  code: string;
  /** Every diagnostic of the call, in the order the stages reported them. */
  errors: TransformError[];
  /** Present only when `sourcemap` was true and the call succeeded. */
  map?: SourceMap;
}

export interface TransformError {
  severity: Severity;
  message: string;
  labels: ErrorLabel[];
  helpMessage: string | null;
  /** The rendered report: header, code frames of the labels, help and note. */
  codeframe: string | null;
}

export interface ErrorLabel {
  message: string | null;
  /** UTF-8 byte offset into the source text (not a UTF-16 string index). */
  start: number;
  /** UTF-8 byte offset, exclusive. */
  end: number;
}

/** A version 3 source map. */
export interface SourceMap {
  mappings: string;
  names: string[];
  sources: string[];
  version: number;
  file?: string;
  sourceRoot?: string;
  sourcesContent?: string[];
  ignoreList?: number[];
}
