import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { answerWarnings, describeError } from '../api/client';
import { soaSerial, zoneKeys } from '../api/zones';
import { useToast } from './Toasts';

interface ChangeOptions<Input, Answer> {
  run: (input: Input) => Promise<Answer>;
  // Reads the change affects; they are re-read before the success is shown.
  invalidate?: (input: Input) => QueryKey[];
  success: string | ((answer: Answer, input: Input) => string);
  // A zone whose new serial the success note names.
  zone?: (input: Input) => string;
  onDone?: (answer: Answer, input: Input) => void;
  // The form shows the error itself (mutation.error) instead of a toast.
  errorInline?: boolean;
}

// A change made through the API: success or the server's error as a toast,
// warnings from the answer after it, and the affected reads refreshed.
export function useChange<Input = void, Answer = unknown>(options: ChangeOptions<Input, Answer>) {
  const queryClient = useQueryClient();
  const toast = useToast();
  return useMutation<Answer, Error, Input>({
    mutationFn: options.run,
    onSuccess: async (answer, input) => {
      const keys = options.invalidate?.(input) ?? [];
      await Promise.all(keys.map((queryKey) => queryClient.invalidateQueries({ queryKey })));
      let text = typeof options.success === 'function' ? options.success(answer, input) : options.success;
      const zone = options.zone?.(input);
      if (zone) {
        const serial = soaSerial(queryClient.getQueryData<string>(zoneKeys.raw(zone)) ?? '');
        if (serial) text += ` Serial ${serial}.`;
      }
      toast.success(text);
      for (const warning of answerWarnings(answer)) toast.warning(warning);
      options.onDone?.(answer, input);
    },
    onError: (error) => {
      if (!options.errorInline) toast.error(describeError(error));
    },
  });
}
